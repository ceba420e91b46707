import { cloneElement, useId, type ComponentProps, type ReactElement, type ReactNode } from "react";
import { cn } from "./cn";

export function Label({ className, ...props }: ComponentProps<"label">) {
  return <label data-slot="label" className={cn("text-sm leading-none font-medium select-none", className)} {...props} />;
}

interface ControlProps {
  id?: string;
  className?: string;
  "aria-describedby"?: string;
  "aria-invalid"?: boolean | "true" | "false";
}

export interface FieldProps {
  label?: ReactNode;
  description?: ReactNode;
  error?: ReactNode;
  /** Sits at the right end of the label line. */
  aside?: ReactNode;
  /** Sits inside the control's right edge. */
  trailing?: ReactNode;
  className?: string;
  children: ReactElement<ControlProps>;
}

const shown = (node: ReactNode) => node != null && node !== false && node !== "";

/**
 * A labelled control: the control gets an id the label points to, is described by the
 * description or the error (whichever is shown) and is marked invalid while there is an error.
 */
export function Field({ label, description, error, aside, trailing, className, children }: FieldProps) {
  const generated = useId();
  const id = children.props.id ?? generated;
  const descriptionId = `${id}-description`;
  const errorId = `${id}-error`;
  const hasError = shown(error);
  const hasDescription = !hasError && shown(description);
  const describedBy = [children.props["aria-describedby"], hasDescription && descriptionId, hasError && errorId]
    .filter(Boolean)
    .join(" ");

  const control = cloneElement(children, {
    id,
    "aria-describedby": describedBy || undefined,
    "aria-invalid": hasError ? true : children.props["aria-invalid"],
    className: trailing ? cn("pe-10", children.props.className) : children.props.className,
  });

  return (
    <div data-slot="field" className={cn("grid gap-1.5", className)}>
      {(shown(label) || shown(aside)) && (
        <div className="flex items-center justify-between gap-2">
          {shown(label) && <Label htmlFor={id}>{label}</Label>}
          {aside}
        </div>
      )}
      {trailing ? (
        <div className="relative">
          {control}
          <div className="absolute inset-y-0 end-0 flex items-center pe-1">{trailing}</div>
        </div>
      ) : (
        control
      )}
      {hasDescription && (
        <p id={descriptionId} className="text-xs text-muted-foreground">
          {description}
        </p>
      )}
      {hasError && (
        <p id={errorId} role="alert" className="text-xs text-destructive">
          {error}
        </p>
      )}
    </div>
  );
}
