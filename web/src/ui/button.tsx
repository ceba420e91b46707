import { Button as ButtonPrimitive } from "@base-ui/react/button";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { cn } from "./cn";

export const buttonVariants = cva(
  [
    "group/button inline-flex shrink-0 items-center justify-center gap-1.5 rounded-lg border border-transparent",
    "text-sm font-medium whitespace-nowrap transition-all outline-none select-none",
    "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50",
    "active:not-aria-haspopup:translate-y-px",
    "disabled:pointer-events-none disabled:opacity-50 data-disabled:pointer-events-none data-disabled:opacity-50",
    "aria-invalid:border-destructive aria-invalid:ring-[3px] aria-invalid:ring-destructive/20",
    "dark:aria-invalid:ring-destructive/40",
    "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
  ],
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground hover:bg-primary-hover",
        outline: [
          "border-border bg-background hover:bg-muted aria-expanded:bg-muted data-popup-open:bg-muted",
          "dark:border-input dark:bg-input/30 dark:hover:bg-input/50",
        ],
        secondary:
          "bg-secondary text-secondary-foreground hover:bg-[color-mix(in_oklab,var(--secondary),var(--foreground)_5%)]",
        ghost: "bg-transparent hover:bg-muted aria-expanded:bg-muted data-popup-open:bg-muted dark:hover:bg-muted/50",
        destructive: [
          "bg-destructive/10 text-destructive-text hover:bg-destructive/20",
          "dark:bg-destructive/20 dark:text-destructive dark:hover:bg-destructive/30",
        ],
        link: "text-primary underline-offset-4 hover:underline",
      },
      size: {
        default: "h-8 px-2.5",
        xs: "h-6 gap-1 px-2 text-xs [&_svg:not([class*='size-'])]:size-3",
        sm: "h-7 gap-1 px-2.5 text-[0.8rem] [&_svg:not([class*='size-'])]:size-3.5",
        lg: "h-9 px-2.5",
        form: "h-10 px-4",
        icon: "size-8",
        "icon-xs": "size-6 [&_svg:not([class*='size-'])]:size-3",
        "icon-sm": "size-7",
        "icon-lg": "size-9",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonVariant = NonNullable<VariantProps<typeof buttonVariants>["variant"]>;
export type ButtonSize = NonNullable<VariantProps<typeof buttonVariants>["size"]>;

export interface ButtonStyle {
  variant?: ButtonVariant;
  size?: ButtonSize;
  className?: string;
}

/** The classes of a button, for elements that only look like one (links). */
export function buttonClasses({ variant, size, className }: ButtonStyle = {}): string {
  return cn(buttonVariants({ variant, size }), className);
}

export type ButtonProps = Omit<ComponentProps<typeof ButtonPrimitive>, "className"> & ButtonStyle;

export function Button({ variant, size, className, ...props }: ButtonProps) {
  return <ButtonPrimitive data-slot="button" className={buttonClasses({ variant, size, className })} {...props} />;
}
