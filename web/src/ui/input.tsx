import type { ComponentProps } from "react";
import { cn } from "./cn";

/** The look shared by text inputs and select triggers. */
export const inputClasses = [
  "h-10 w-full min-w-0 rounded-md border border-input bg-background px-3 text-sm shadow-xs outline-none",
  "transition-[color,box-shadow] placeholder:text-muted-foreground/80",
  "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/20",
  "aria-invalid:border-destructive dark:aria-invalid:ring-destructive/40",
  "disabled:cursor-not-allowed disabled:bg-muted disabled:opacity-60",
  "data-disabled:cursor-not-allowed data-disabled:bg-muted data-disabled:opacity-60",
  "dark:bg-input/30",
].join(" ");

export function Input({ className, type = "text", ...props }: ComponentProps<"input">) {
  return <input type={type} data-slot="input" className={cn(inputClasses, className)} {...props} />;
}
