import type { ComponentProps } from "react";
import { cn } from "./cn";

const boxClasses = cn(
  "size-4 shrink-0 accent-primary outline-none disabled:cursor-not-allowed disabled:opacity-50",
  "focus-visible:ring-[3px] focus-visible:ring-ring/50",
);

/** A native check box in the kit's colour and keyboard focus. */
export function Checkbox({ className, ...props }: Omit<ComponentProps<"input">, "type">) {
  return <input type="checkbox" data-slot="checkbox" className={cn(boxClasses, "rounded-sm", className)} {...props} />;
}

/** A native radio button in the kit's colour and keyboard focus. */
export function Radio({ className, ...props }: Omit<ComponentProps<"input">, "type">) {
  return <input type="radio" data-slot="radio" className={cn(boxClasses, "rounded-full", className)} {...props} />;
}
