import { CSPProvider } from "@base-ui/react/csp-provider";
import { Select as SelectPrimitive } from "@base-ui/react/select";
import { Check, ChevronDown } from "lucide-react";
import { useMemo, type ComponentProps } from "react";
import { cn } from "./cn";
import { inputClasses } from "./input";
import { useLayer } from "./use-layer";

export interface SelectOption {
  value: string;
  label: string;
  /** Indentation level in a tree of options (12 px per level). */
  depth?: number;
}

type TriggerProps = Omit<
  ComponentProps<typeof SelectPrimitive.Trigger>,
  "className" | "children" | "value" | "defaultValue" | "onChange" | "disabled" | "id" | "form"
>;

export interface SelectProps extends TriggerProps {
  options: readonly SelectOption[];
  /** The current value; the empty text means none. */
  value: string;
  /** Called only for a non-empty value other than the current one. */
  onValueChange: (value: string) => void;
  size?: "default" | "sm";
  disabled?: boolean;
  id?: string;
  name?: string;
  form?: string;
  className?: string;
}

export function Select({
  options,
  value,
  onValueChange,
  size = "default",
  disabled,
  id,
  name,
  form,
  className,
  ...triggerProps
}: SelectProps) {
  const [layerRef, container] = useLayer();
  const items = useMemo(() => options.map(({ value: v, label }) => ({ value: v, label })), [options]);

  return (
    // The library would otherwise render an inline <style> element, which the desktop page policy refuses;
    // the rule it carries is in the style sheet.
    <CSPProvider disableStyleElements>
      <SelectPrimitive.Root
        items={items}
        value={value === "" ? null : value}
        onValueChange={(next) => {
          if (typeof next === "string" && next !== "" && next !== value) onValueChange(next);
        }}
        disabled={disabled}
        name={name}
        form={form}
      >
        <SelectPrimitive.Trigger
          ref={layerRef}
          id={id}
          data-slot="select-trigger"
          data-size={size}
          className={cn(
            inputClasses,
            "group/select flex items-center justify-between gap-2 text-start data-[size=sm]:h-8",
            className,
          )}
          {...triggerProps}
        >
          <SelectPrimitive.Value className="truncate" />
          <SelectPrimitive.Icon className="flex shrink-0 text-muted-foreground">
            <ChevronDown aria-hidden className="size-4 transition-transform group-data-popup-open/select:rotate-180" />
          </SelectPrimitive.Icon>
        </SelectPrimitive.Trigger>
        <SelectPrimitive.Portal container={container ?? undefined}>
          {/* Fixed, so that a dialog's own box (a modal dialog scrolls its content) neither clips the list
              nor limits its room: the list gets the window's height, as outside dialogs. */}
          <SelectPrimitive.Positioner
            positionMethod="fixed"
            side="bottom"
            align="start"
            sideOffset={4}
            alignItemWithTrigger={false}
            className="z-50 outline-none"
          >
            <SelectPrimitive.Popup
              data-slot="select-popup"
              className={cn(
                "max-h-[min(20rem,var(--available-height))] max-w-(--available-width) min-w-(--anchor-width)",
                "overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md outline-none",
                "origin-(--transform-origin) transition-[opacity,scale] data-ending-style:scale-95 data-ending-style:opacity-0",
                "data-starting-style:scale-95 data-starting-style:opacity-0",
              )}
            >
              <SelectPrimitive.List>
                {options.map((option) => (
                  <SelectPrimitive.Item
                    key={option.value}
                    value={option.value}
                    className={cn(
                      "relative flex min-h-9 cursor-default items-center rounded-sm py-1.5 ps-8 pe-2 text-sm outline-none select-none",
                      "data-highlighted:bg-accent data-highlighted:text-accent-foreground data-disabled:opacity-50",
                    )}
                  >
                    <SelectPrimitive.ItemIndicator className="absolute start-2 flex size-4 items-center justify-center">
                      <Check aria-hidden className="size-4" />
                    </SelectPrimitive.ItemIndicator>
                    <SelectPrimitive.ItemText
                      className="truncate"
                      style={option.depth ? { paddingInlineStart: option.depth * 12 } : undefined}
                    >
                      {option.label}
                    </SelectPrimitive.ItemText>
                  </SelectPrimitive.Item>
                ))}
              </SelectPrimitive.List>
            </SelectPrimitive.Popup>
          </SelectPrimitive.Positioner>
        </SelectPrimitive.Portal>
      </SelectPrimitive.Root>
    </CSPProvider>
  );
}
