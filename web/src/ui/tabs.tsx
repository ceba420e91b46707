import { useId, useRef, type KeyboardEvent, type ReactNode } from "react";
import { cn } from "./cn";

export interface TabsProps<T extends string> {
  ids: readonly T[];
  selected: T;
  onChange: (id: T) => void;
  /** Accessible name of the tab list. */
  label: string;
  title: (id: T) => ReactNode;
  panels: Partial<Record<T, ReactNode>>;
  className?: string;
  listClassName?: string;
}

/**
 * A tab list with every panel rendered and the unselected ones hidden. Only the selected tab is in
 * the keyboard order; the arrow keys (wrapping), Home and End select and focus another tab.
 */
export function Tabs<T extends string>({
  ids,
  selected,
  onChange,
  label,
  title,
  panels,
  className,
  listClassName,
}: TabsProps<T>) {
  const base = useId();
  const buttons = useRef(new Map<T, HTMLButtonElement>());

  const move = (from: number, event: KeyboardEvent<HTMLButtonElement>) => {
    const last = ids.length - 1;
    let to: number;
    if (event.key === "ArrowRight") to = from === last ? 0 : from + 1;
    else if (event.key === "ArrowLeft") to = from === 0 ? last : from - 1;
    else if (event.key === "Home") to = 0;
    else if (event.key === "End") to = last;
    else return;
    event.preventDefault();
    const next = ids[to];
    if (next === undefined) return;
    buttons.current.get(next)?.focus();
    if (next !== selected) onChange(next);
  };

  return (
    <div data-slot="tabs" className={className}>
      <div role="tablist" aria-label={label} className={cn("flex gap-1 border-b", listClassName)}>
        {ids.map((id, index) => {
          const active = id === selected;
          return (
            <button
              key={id}
              ref={(node) => {
                if (node) buttons.current.set(id, node);
                else buttons.current.delete(id);
              }}
              type="button"
              role="tab"
              id={`${base}-tab-${index}`}
              aria-selected={active}
              aria-controls={`${base}-panel-${index}`}
              tabIndex={active ? 0 : -1}
              onClick={() => {
                if (!active) onChange(id);
              }}
              onKeyDown={(event) => move(index, event)}
              className={cn(
                "-mb-px border-b-2 border-transparent px-3 py-2 text-sm font-medium whitespace-nowrap text-muted-foreground",
                "transition-colors outline-none hover:text-foreground focus-visible:rounded-t-md",
                "focus-visible:ring-[3px] focus-visible:ring-ring/50",
                "aria-selected:border-primary aria-selected:text-foreground",
              )}
            >
              {title(id)}
            </button>
          );
        })}
      </div>
      {ids.map((id, index) => (
        <div
          key={id}
          role="tabpanel"
          id={`${base}-panel-${index}`}
          aria-labelledby={`${base}-tab-${index}`}
          hidden={id !== selected}
          tabIndex={0}
          className="outline-none"
        >
          {panels[id]}
        </div>
      ))}
    </div>
  );
}
