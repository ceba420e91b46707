// A focusable separator between two panes that resizes them by pointer and keys.

import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { cn } from "@/ui";

export interface PaneDividerProps {
  value: number;
  initial: number;
  min: number;
  max: number;
  label: string;
  hint: string;
  onChange: (value: number) => void;
  /** "vertical" between columns (x), "horizontal" between rows (y). */
  orientation: "vertical" | "horizontal";
  /** Travel and keys count the other way. */
  inverted?: boolean;
  className?: string;
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The new value for a key, or null when the key is not the divider's. */
export function dividerKey(
  key: string,
  shift: boolean,
  { value, initial, min, max, orientation, inverted = false }: Pick<PaneDividerProps, "value" | "initial" | "min" | "max" | "orientation" | "inverted">,
): number | null {
  const step = shift ? 48 : 16;
  const [less, more] = orientation === "vertical" ? ["ArrowLeft", "ArrowRight"] : ["ArrowUp", "ArrowDown"];
  const sign = inverted ? -1 : 1;
  if (key === less) return clamp(value - sign * step, min, max);
  if (key === more) return clamp(value + sign * step, min, max);
  if (key === "Home") return min;
  if (key === "End") return max;
  if (key === "0") return initial;
  return null;
}

export function PaneDivider(props: PaneDividerProps) {
  const { value, initial, min, max, label, hint, onChange, orientation, inverted = false, className } = props;
  const drag = useRef<{ start: number; value: number; pointer: number } | null>(null);
  const along = (event: PointerEvent) => (orientation === "vertical" ? event.clientX : event.clientY);

  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation={orientation}
      aria-label={label}
      title={hint}
      aria-valuenow={Math.round(value)}
      aria-valuemin={min}
      aria-valuemax={max}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        drag.current = { start: along(event), value, pointer: event.pointerId };
      }}
      onPointerMove={(event) => {
        const current = drag.current;
        if (!current || current.pointer !== event.pointerId) return;
        const travel = (along(event) - current.start) * (inverted ? -1 : 1);
        onChange(clamp(current.value + travel, min, max));
      }}
      onPointerUp={(event) => {
        if (drag.current?.pointer === event.pointerId) drag.current = null;
        event.currentTarget.releasePointerCapture?.(event.pointerId);
      }}
      onPointerCancel={() => {
        drag.current = null;
      }}
      onDoubleClick={() => onChange(initial)}
      onKeyDown={(event: KeyboardEvent) => {
        const next = dividerKey(event.key, event.shiftKey, props);
        if (next === null) return;
        event.preventDefault();
        onChange(next);
      }}
      className={cn(
        "group/divider flex shrink-0 touch-none items-center justify-center outline-none select-none",
        orientation === "vertical" ? "w-2 cursor-col-resize" : "h-2 cursor-row-resize",
        "focus-visible:bg-ring/20 hover:bg-muted",
        className,
      )}
    >
      <span
        aria-hidden
        className={cn(
          "rounded-full bg-border group-hover/divider:bg-muted-foreground/50 group-focus-visible/divider:bg-ring",
          orientation === "vertical" ? "h-8 w-0.5" : "h-0.5 w-8",
        )}
      />
    </div>
  );
}
