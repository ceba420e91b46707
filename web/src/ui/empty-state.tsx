import type { ComponentProps, ComponentType, ReactNode } from "react";
import { cn } from "./cn";

export interface EmptyStateProps extends Omit<ComponentProps<"div">, "title"> {
  icon?: ComponentType<{ className?: string; "aria-hidden"?: boolean }>;
  title: ReactNode;
  text?: ReactNode;
}

export function EmptyState({ icon: Icon, title, text, children, className, ...props }: EmptyStateProps) {
  return (
    <div
      data-slot="empty-state"
      className={cn("mx-auto flex max-w-xs flex-col items-center gap-2 text-center", className)}
      {...props}
    >
      {Icon && <Icon aria-hidden className="size-10 text-muted-foreground/60" />}
      <div className="font-medium">{title}</div>
      {text != null && text !== "" && <p className="text-sm text-muted-foreground">{text}</p>}
      {children}
    </div>
  );
}
