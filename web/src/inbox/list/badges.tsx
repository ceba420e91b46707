// Small marks shared by the list rows and the reader: status chip, priority
// mark, ticket number, newsletter and imported badges, SLA badge.

import { Archive, ChevronsUp, ArrowUp, Newspaper } from "lucide-react";
import type { TFunction } from "i18next";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import { useNow } from "./clock";
import { formatLocalDateTime, formatSlaDuration } from "./format";
import { slaOf } from "./params";

// The one place of the marks' colours, for the list and the reader alike. Where only a hue is
// given (amber, success green), the text takes the palette shade that keeps small text at 4.5:1 or
// more on every background a row can have: white, the overdue tint, checked, current, under the
// pointer, with the chip's own tint over each.
export const statusTints: Record<string, string> = {
  new: "bg-accent text-accent-foreground",
  open: "bg-primary/15 text-primary",
  pending: "bg-amber-500/15 text-amber-800 dark:text-amber-300",
  resolved: "bg-success/15 text-green-800 dark:text-green-300",
  closed: "bg-muted text-muted-foreground",
};

/** The colours of the priority marks: amber for high, the destructive text colour for urgent. */
export const priorityTones: Record<"high" | "urgent", string> = {
  high: "text-amber-800 dark:text-amber-400",
  urgent: "text-destructive-text",
};

export const chip = "inline-flex shrink-0 items-center gap-1 rounded-full px-1.5 py-px text-[0.7rem] leading-4 font-medium whitespace-nowrap";

/** The ticket's status as a small label tinted by status. */
export function StatusChip({ status, className }: { status: string; className?: string }) {
  const { t } = useTranslation();
  return (
    <span data-status={status} className={cn(chip, statusTints[status] ?? statusTints.closed, className)}>
      {t(`ticket.status.${status}`)}
    </span>
  );
}

/**
 * High and urgent only: an up arrow (amber) or a double chevron (destructive
 * colour). `textClassName` lets a layout keep the text for screen readers only.
 */
export function PriorityMark({ priority, textClassName }: { priority: string; textClassName?: string }) {
  const { t } = useTranslation();
  if (priority !== "high" && priority !== "urgent") return null;
  const urgent = priority === "urgent";
  const Icon = urgent ? ChevronsUp : ArrowUp;
  return (
    <span
      data-priority={priority}
      className={cn(chip, "px-0", priorityTones[priority])}
    >
      <Icon aria-hidden className="size-3.5" />
      <span className={textClassName}>{t(`ticket.priority.${priority}`)}</span>
    </span>
  );
}

/** "#" and the number in a monospaced face. */
export function TicketNumber({ number, className }: { number: number; className?: string }) {
  return <span className={cn("font-mono text-xs text-muted-foreground", className)}>#{number}</span>;
}

export const badge = cn(chip, "border bg-background text-muted-foreground");

/** "Newsletter", with the reason in the title and for screen readers. */
export function NewsletterBadge({ reason, textClassName }: { reason: string; textClassName?: string }) {
  const { t } = useTranslation();
  const why = t(`newsletter.reason.${reason}`);
  return (
    <span className={badge} title={why}>
      <Newspaper aria-hidden className="size-3" />
      <span className={textClassName}>{t("newsletter.badge")}</span>
      <span className="sr-only">{why}</span>
    </span>
  );
}

/** "Imported": mail taken from the archive. */
export function ImportedBadge({ textClassName }: { textClassName?: string }) {
  const { t } = useTranslation();
  return (
    <span className={badge} title={t("ticket.importedHint")}>
      <Archive aria-hidden className="size-3" />
      <span className={textClassName}>{t("ticket.imported")}</span>
    </span>
  );
}

export const slaTints = {
  overdue: "bg-destructive/10 text-destructive-text",
  soon: "bg-amber-500/15 text-amber-800 dark:text-amber-300",
  later: "bg-muted text-muted-foreground",
} as const;

export interface SlaViewProps {
  due: string | null | undefined;
  now: number;
  language: string;
  t: TFunction;
  className?: string;
}

/**
 * The badge texts made so far, per translation function: formatting a message
 * is costly, and the rows of a long list repeat the same few durations.
 */
const slaTexts = new WeakMap<TFunction, Map<string, string>>();

function slaText(t: TFunction, language: string, overdue: boolean, minutes: number): string {
  let made = slaTexts.get(t);
  if (!made) {
    made = new Map();
    slaTexts.set(t, made);
  }
  const key = `${language}|${overdue ? "o" : "l"}|${minutes}`;
  let text = made.get(key);
  if (text === undefined) {
    text = overdue
      ? t("sla.badge.overdue", { time: formatSlaDuration(-minutes, language) })
      : t("sla.badge.left", { time: formatSlaDuration(minutes, language) });
    // Bounded: a clock that runs for days meets new minutes all the time.
    if (made.size >= 5_000) made.clear();
    made.set(key, text);
  }
  return text;
}

/** The SLA badge for a given time and language (rows pass the shared clock's time). */
export function SlaView({ due, now, language, t, className }: SlaViewProps) {
  if (!due) return null;
  const sla = slaOf(due, now);
  if (!sla) return null;
  const text = slaText(t, language, sla.mark === "overdue", sla.minutes);
  return (
    <span
      data-sla={sla.mark}
      title={formatLocalDateTime(Date.parse(due), language)}
      className={className ? `${chip} ${slaTints[sla.mark]} ${className}` : `${chip} ${slaTints[sla.mark]}`}
    >
      {text}
    </span>
  );
}

/** The time left until the SLA deadline, or how long it is overdue; nothing without a deadline. */
export const SlaBadge = memo(function SlaBadge({ due, className }: { due: string | null | undefined; className?: string }) {
  const { t, i18n } = useTranslation();
  const now = useNow();
  return <SlaView due={due} now={now} language={i18n.language} t={t} className={className} />;
});
