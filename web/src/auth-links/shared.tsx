import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { AuthHeading } from "@/auth";
import { Spinner } from "@/ui";

export const linkClasses = "font-medium text-primary underline-offset-4 hover:underline";

/** An outcome of a link page: its icon above the heading and the text under it. */
export function Outcome({ icon: Icon, tone, title, text, children }: {
  icon: LucideIcon;
  tone: "primary" | "success";
  title: ReactNode;
  text?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="grid gap-4">
      <div className="grid justify-items-start gap-4">
        <Icon aria-hidden className={tone === "success" ? "size-12 text-success" : "size-12 text-primary"} />
        <AuthHeading title={title} subtitle={text} />
      </div>
      {children}
    </div>
  );
}

/** The status line while a link's request runs. */
export function Working({ text }: { text: ReactNode }) {
  return (
    <p role="status" className="flex items-center gap-2 py-6 text-sm text-muted-foreground">
      <Spinner />
      {text}
    </p>
  );
}
