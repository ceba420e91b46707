// Small coloured labels of the report and the history.

import type { ReactNode } from "react";
import { cn } from "@/ui";
import type { BadgeTone } from "./model";

const toneClasses: Readonly<Record<BadgeTone, string>> = {
  green: "border-emerald-300 bg-emerald-50 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-200",
  blue: "border-sky-300 bg-sky-50 text-sky-800 dark:bg-sky-950 dark:text-sky-200",
  violet: "border-violet-300 bg-violet-50 text-violet-800 dark:bg-violet-950 dark:text-violet-200",
  grey: "border-border bg-muted text-foreground",
  amber: "border-amber-300 bg-amber-50 text-amber-900 dark:bg-amber-950 dark:text-amber-200",
  rose: "border-rose-300 bg-rose-50 text-rose-800 dark:bg-rose-950 dark:text-rose-200",
  red: "border-red-300 bg-red-50 text-red-800 dark:bg-red-950 dark:text-red-200",
  redFilled: "border-red-700 bg-red-700 text-white",
};

export function Badge({ tone, children, className }: { tone: BadgeTone; children: ReactNode; className?: string }) {
  return (
    <span
      data-tone={tone}
      className={cn("inline-flex items-center gap-1 rounded border px-1.5 py-0.5 text-xs font-medium whitespace-nowrap", toneClasses[tone], className)}
    >
      {children}
    </span>
  );
}
