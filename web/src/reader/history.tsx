// The ticket's change history: collapsed until opened, then pages of 100 events.

import { useInfiniteQuery } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { getTicketsByTicketEvents } from "@/public";
import { Button, formatDateTime } from "@/ui";

export interface TicketEvent {
  id: string;
  type: string;
  actor?: { type?: string; id?: string | null } | null;
  payload?: Record<string, unknown> | null;
  created_at: string;
}

interface EventsPage {
  events?: TicketEvent[];
  next_cursor?: string | null;
}

type Names = ReadonlyMap<string, { name: string }>;

const STATUS = new Set(["new", "open", "pending", "resolved", "closed"]);
const PRIORITY = new Set(["low", "normal", "high", "urgent"]);

function valueText(value: unknown, known: Set<string>, prefix: string, t: TFunction): string {
  return typeof value === "string" && known.has(value) ? t(`${prefix}.${value}`) : t("ticketHistory.unknownValue");
}

function clockText(value: unknown, t: TFunction): string {
  return value === "first_response" || value === "resolution" ? t(`ticketHistory.clock.${value}`) : t("ticketHistory.unknownValue");
}

export function actorText(event: TicketEvent, users: Names, t: TFunction): string {
  const actor = event.actor;
  if (!actor?.type) return t("ticketHistory.actor.system");
  if (actor.type === "user") return (actor.id && users.get(actor.id)?.name) || t("ticketHistory.actor.colleague");
  if (actor.type === "rule") return t("ticketHistory.actor.rule");
  return t("ticketHistory.actor.sla");
}

/** What the event says happened. */
export function eventText(event: TicketEvent, users: Names, groups: Names, t: TFunction): string {
  const p = event.payload ?? {};
  switch (event.type) {
    case "status_changed":
      return t("ticketHistory.event.status_changed", { from: valueText(p.from, STATUS, "ticket.status", t), to: valueText(p.to, STATUS, "ticket.status", t) });
    case "priority_changed":
      return t("ticketHistory.event.priority_changed", { from: valueText(p.from, PRIORITY, "ticket.priority", t), to: valueText(p.to, PRIORITY, "ticket.priority", t) });
    case "assigned":
      if (typeof p.assignee === "string" && p.assignee) {
        return t("ticketHistory.event.assignedTo", { name: users.get(p.assignee)?.name ?? t("ticketHistory.actor.colleague") });
      }
      return p.team ? t("ticketHistory.event.assignedTeam") : t("ticketHistory.event.unassigned");
    case "tags_changed":
      return Array.isArray(p.tags) && p.tags.some((tag) => typeof tag === "string")
        ? t("ticketHistory.event.tags", { tags: p.tags.filter((tag) => typeof tag === "string").join(", ") })
        : t("ticketHistory.event.noTags");
    case "group_changed":
      return typeof p.to === "string" && p.to
        ? t("ticketHistory.event.group", { name: groups.get(p.to)?.name ?? p.to })
        : t("ticketHistory.event.ungrouped");
    case "newsletter_changed":
      return p.newsletter === true ? t("ticketHistory.event.toNewsletters") : t("ticketHistory.event.toRequests");
    case "sla_breached":
    case "sla_escalated":
      return t(`ticketHistory.event.${event.type}`, { clock: clockText(p.clock, t) });
    case "created":
    case "message_added":
    case "template_changed":
    case "trashed":
    case "restored":
      return t(`ticketHistory.event.${event.type}`);
    default:
      return t("ticketHistory.event.unknown", { type: event.type });
  }
}

/** One line per skipped reason: the SLA history's text, the rule outcome's, else "skipped". */
export function skippedLines(event: TicketEvent, t: TFunction, exists: (key: string) => boolean): string[] {
  const skipped = event.payload?.skipped;
  if (!Array.isArray(skipped)) return [];
  return skipped.map((reason) => {
    const code = String(reason);
    for (const key of [`ticketHistory.skipped.${code}`, `rules.reason.${code}`]) if (exists(key)) return t(key);
    return t("ticketHistory.skipped");
  });
}

export function TicketHistory({ ticket, users, groups }: { ticket: string; users: Names; groups: Names }) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const query = useInfiniteQuery({
    queryKey: [...getTicketsByTicketEvents.queryKey(ticket, { limit: 100 }), "pages"],
    queryFn: ({ pageParam, signal }) =>
      getTicketsByTicketEvents.fetch<EventsPage>(ticket, { limit: 100, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (page) => page.next_cursor || undefined,
    enabled: open,
  });
  const events = query.data?.pages.flatMap((page) => page.events ?? []) ?? [];
  return (
    <section aria-labelledby={`history-${ticket}`} className="rounded-md border p-3">
      <h3 id={`history-${ticket}`} className="text-sm font-medium">
        <button type="button" aria-expanded={open} onClick={() => setOpen((v) => !v)} className="rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50">
          {t("ticketHistory.title")}
        </button>
      </h3>
      {open && (
        <div className="mt-2 text-sm">
          {query.isPending && <p>{t("ticketHistory.loading")}</p>}
          {query.isError && <p role="alert">{t("ticketHistory.error")}</p>}
          {query.isSuccess && events.length === 0 && <p>{t("ticketHistory.empty")}</p>}
          {events.length > 0 && (
            <ol className="flex flex-col gap-1">
              {events.map((event) => (
                <li key={event.id} data-event={event.type}>
                  <span className="font-medium">{actorText(event, users, t)}</span> {eventText(event, users, groups, t)}{" "}
                  <time className="text-muted-foreground" dateTime={event.created_at}>
                    {formatDateTime(event.created_at, i18n.language)}
                  </time>
                  {skippedLines(event, t, (key) => i18n.exists(key)).map((line, index) => (
                    <div key={index} className="text-muted-foreground">
                      {line}
                    </div>
                  ))}
                </li>
              ))}
            </ol>
          )}
          {query.hasNextPage && (
            <Button variant="outline" size="sm" className="mt-2" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
              {t("ticketHistory.more")}
            </Button>
          )}
        </div>
      )}
    </section>
  );
}
