// An icon button of the composer's tool row that opens a panel under it. Escape, a click outside
// and every action close it; the focus then goes back to the button.

import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Button, cn } from "@/ui";

export interface ToolPanelProps {
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  className?: string;
  /** The panel's content; `close` closes it and gives the focus back to the button. */
  children: (close: () => void) => ReactNode;
}

export function ToolPanel({ label, icon, disabled, className, children }: ToolPanelProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement | null>(null);
  const panelId = useId();
  const buttonId = useId();
  const close = useCallback(() => {
    setOpen(false);
    document.getElementById(buttonId)?.focus();
  }, [buttonId]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      const target = event.target;
      if (!(target instanceof Element) || !root.current || root.current.contains(target)) return;
      // The list of a select inside the panel opens in a layer of its own, outside this element.
      if (target.closest('[data-slot="select-popup"]')) return;
      setOpen(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [open]);

  return (
    <div
      ref={root}
      className={cn("relative", className)}
      onKeyDown={(event) => {
        if (open && event.key === "Escape") {
          event.stopPropagation();
          close();
        }
      }}
    >
      <Button
        id={buttonId}
        type="button"
        variant="ghost"
        size="icon-sm"
        aria-label={label}
        title={label}
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        disabled={disabled}
        onClick={() => setOpen((was) => !was)}
      >
        {icon}
      </Button>
      {open && (
        <div id={panelId} role="group" aria-label={label} className="absolute top-full left-0 z-30 mt-1 grid w-80 max-w-[calc(100vw-2rem)] gap-2 rounded-md border bg-popover p-3 text-popover-foreground shadow-md">
          {children(close)}
        </div>
      )}
    </div>
  );
}
