import { CircleAlert, CircleCheck, Info } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import { cn } from "./cn";

export type AlertTone = "info" | "error" | "success";

const tones = {
  info: { icon: Info, className: "border-primary/20 bg-accent text-foreground [&>svg]:text-primary" },
  error: { icon: CircleAlert, className: "border-destructive/25 bg-destructive/5 text-destructive-text" },
  success: { icon: CircleCheck, className: "border-success/25 bg-success/5 text-success" },
} as const;

export interface AlertProps extends Omit<ComponentProps<"div">, "title"> {
  tone?: AlertTone;
  title?: ReactNode;
}

/** A bordered notice; errors are announced at once (role alert), the others politely (role status). */
export function Alert({ tone = "info", title, children, className, ...props }: AlertProps) {
  const { icon: Icon, className: toneClasses } = tones[tone];
  return (
    <div
      data-slot="alert"
      data-tone={tone}
      role={tone === "error" ? "alert" : "status"}
      className={cn("flex gap-3 rounded-lg border px-4 py-3 text-sm", toneClasses, className)}
      {...props}
    >
      <Icon aria-hidden className="mt-0.5 size-4 shrink-0" />
      <div className="grid min-w-0 gap-1">
        {title != null && title !== "" && <div className="font-medium">{title}</div>}
        {children != null && children !== "" && <div>{children}</div>}
      </div>
    </div>
  );
}
