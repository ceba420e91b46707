import { ChevronDown } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { cn, inputClasses } from "@/ui";
import { filterTimeZones, type TimeZoneOption } from "./time-zones";

export interface TimeZonePickerProps {
  value: string;
  options: readonly TimeZoneOption[];
  /** Label and placeholder of the search field. */
  searchLabel: string;
  /** Shown when no zone matches the search. */
  emptyLabel: string;
  onChange: (zone: string) => void;
  id?: string;
  disabled?: boolean;
  "aria-describedby"?: string;
  "aria-invalid"?: boolean | "true" | "false";
  className?: string;
}

/**
 * A button showing the chosen zone that opens a searchable list. It opens when it gets the focus,
 * except when the focus comes back to it right after a choice or Escape.
 */
export function TimeZonePicker({
  value,
  options,
  searchLabel,
  emptyLabel,
  onChange,
  id,
  disabled,
  className,
  ...aria
}: TimeZonePickerProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const quiet = useRef(false);
  // A press focuses the button before its click: the click then opens the list, not the focus.
  const pressing = useRef(false);
  const root = useRef<HTMLDivElement | null>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  const list = useRef<HTMLUListElement | null>(null);
  const base = useId();
  const listId = `${base}-list`;
  const shown = useMemo(() => filterTimeZones(options, search), [options, search]);
  const label = options.find((option) => option.value === value)?.label ?? value;

  const close = (refocus: boolean) => {
    setOpen(false);
    setSearch("");
    if (refocus) {
      quiet.current = true;
      button.current?.focus();
    }
  };

  const openList = () => {
    if (disabled) return;
    const chosen = options.findIndex((option) => option.value === value);
    setActive(Math.max(chosen, 0));
    setOpen(true);
  };

  const choose = (zone: string) => {
    if (zone !== value) onChange(zone);
    close(true);
  };

  useEffect(() => {
    if (!open) return;
    input.current?.focus();
    // With an empty search the chosen zone is brought into view.
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest" });
    const outside = (event: PointerEvent) => {
      if (root.current && event.target instanceof Node && !root.current.contains(event.target)) close(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
    // Only the opening counts: a choice or a search does not scroll the list again.
  }, [open]);

  useEffect(() => {
    if (!open) return;
    list.current?.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [active, open]);

  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      setActive((index) => Math.min(index + 1, shown.length - 1));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setActive((index) => Math.max(index - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const option = shown[active];
      if (option) choose(option.value);
    } else if (event.key === "Tab") {
      close(false);
    }
  };

  return (
    <div ref={root} className={cn("relative", className)}>
      <button
        ref={button}
        id={id}
        type="button"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-describedby={aria["aria-describedby"]}
        aria-invalid={aria["aria-invalid"]}
        className={cn(inputClasses, "flex items-center justify-between gap-2 text-start")}
        onPointerDown={() => {
          pressing.current = true;
        }}
        onFocus={() => {
          if (quiet.current) quiet.current = false;
          else if (!open && !pressing.current) openList();
        }}
        onClick={() => {
          pressing.current = false;
          if (open) close(false);
          else openList();
        }}
      >
        <span className="truncate">{label}</span>
        <ChevronDown aria-hidden className="size-4 shrink-0 text-muted-foreground" />
      </button>
      {open && (
        <div className="absolute inset-x-0 top-full z-50 mt-1 rounded-md border bg-popover p-1 text-popover-foreground shadow-md">
          <input
            ref={input}
            type="search"
            aria-label={searchLabel}
            placeholder={searchLabel}
            role="combobox"
            aria-expanded
            aria-controls={listId}
            aria-activedescendant={shown[active] ? `${base}-${active}` : undefined}
            autoComplete="off"
            className={cn(inputClasses, "mb-1 h-8")}
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setActive(0);
            }}
            onKeyDown={onSearchKey}
          />
          {shown.length === 0 ? (
            <p className="px-2 py-1.5 text-sm text-muted-foreground">{emptyLabel}</p>
          ) : (
            <ul ref={list} id={listId} role="listbox" aria-label={searchLabel} className="max-h-64 overflow-y-auto">
              {shown.map((option, index) => (
                <li
                  key={option.value}
                  id={`${base}-${index}`}
                  data-index={index}
                  role="option"
                  aria-selected={option.value === value}
                  className={cn(
                    "cursor-default rounded-sm px-2 py-1.5 text-sm",
                    index === active && "bg-accent text-accent-foreground",
                    option.value === value && "font-medium",
                  )}
                  onPointerMove={() => setActive(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(option.value)}
                >
                  {option.label}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
