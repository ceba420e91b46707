// The SLA clocks of one ticket, for the reader.

import type { TFunction } from "i18next";
import { AlarmClock, CircleCheck, Clock, TimerOff, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import { useNow } from "../list/clock";
import { formatLocalDateTime, formatSlaDuration } from "../list/format";

export type SlaState = "none" | "running" | "paused" | "met" | "waived" | "breached";

export interface SlaClock {
  state: SlaState;
  due_at?: string | null;
  met_at?: string | null;
  breached_at?: string | null;
}

export interface TicketSla {
  policy_name?: string | null;
  first_response?: SlaClock | null;
  resolution?: SlaClock | null;
}

const icons: Record<Exclude<SlaState, "none">, LucideIcon> = {
  running: AlarmClock,
  paused: Clock,
  met: CircleCheck,
  waived: CircleCheck,
  breached: TimerOff,
};

export type ClockTone = "destructive" | "amber" | "plain";

/** The state text of a clock and its tone. */
export function clockView(clock: SlaClock, now: number, language: string, t: TFunction): { text: string; tone: ClockTone } {
  const due = clock.due_at ? Date.parse(clock.due_at) : NaN;
  const passed = !Number.isNaN(due) && due < now;
  let text: string;
  switch (clock.state) {
    case "running":
      if (Number.isNaN(due)) text = t("sla.ticket.running");
      else if (passed) text = t("sla.ticket.breached");
      else text = t("sla.ticket.dueIn", { time: formatSlaDuration(Math.round((due - now) / 60_000), language) });
      break;
    case "paused":
      text = t("sla.ticket.paused");
      break;
    case "met":
      text = t("sla.ticket.met");
      break;
    case "waived":
      text = t("sla.ticket.waived");
      break;
    default:
      text = t("sla.ticket.breached");
  }
  const tone: ClockTone =
    clock.state === "breached" || passed ? "destructive" : !Number.isNaN(due) && due - now <= 60 * 60_000 ? "amber" : "plain";
  return { text, tone };
}

const toneClasses: Record<ClockTone, string> = {
  destructive: "text-destructive-text",
  amber: "text-amber-700 dark:text-amber-300",
  plain: "text-muted-foreground",
};

function ClockLine({ name, clock, titleAt, now }: { name: string; clock: SlaClock; titleAt: string | null | undefined; now: number }) {
  const { t, i18n } = useTranslation();
  const { text, tone } = clockView(clock, now, i18n.language, t);
  const Icon = icons[clock.state as Exclude<SlaState, "none">] ?? AlarmClock;
  const at = titleAt ? Date.parse(titleAt) : NaN;
  return (
    <span data-sla-clock={clock.state} className={cn("inline-flex items-center gap-1", toneClasses[tone])} title={Number.isNaN(at) ? undefined : formatLocalDateTime(at, i18n.language)}>
      <Icon aria-hidden className="size-3.5" />
      {`${name}: ${text}`}
    </span>
  );
}

export function TicketSlaLine({ sla }: { sla: TicketSla | null | undefined }) {
  const { t } = useTranslation();
  const now = useNow();
  if (!sla) return null;
  const first = sla.first_response && sla.first_response.state !== "none" ? sla.first_response : null;
  const resolution = sla.resolution && sla.resolution.state !== "none" ? sla.resolution : null;
  return (
    <section aria-label={t("sla.ticket.title", { policy: sla.policy_name ?? "" })} className="flex flex-wrap items-center gap-3 text-xs">
      {first && <ClockLine name={t("sla.firstResponse")} clock={first} titleAt={first.met_at ?? first.breached_at ?? first.due_at} now={now} />}
      {resolution && <ClockLine name={t("sla.resolution")} clock={resolution} titleAt={resolution.breached_at ?? resolution.due_at} now={now} />}
      {sla.policy_name && <span className="text-muted-foreground">{sla.policy_name}</span>}
    </section>
  );
}
