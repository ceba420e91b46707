// One row of the ticket list: nine cells and the marks of the theme.

import { Check, Clock, Dot, Mail, MailOpen, Paperclip } from "lucide-react";
import { memo, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { initialsOf } from "@/app-shell/users";
import { cn } from "@/ui";
import { ImportedBadge, NewsletterBadge, PriorityMark, SlaBadge, StatusChip } from "./badges";
import { formatBytes, formatFullDate, formatLocalDateTime, formatMediumDateTime, formatRelative } from "./format";
import { purgeDays, ticketState, type TicketState } from "./params";
import type { TicketSummary } from "./queries";

/** How a row was pressed; the list decides what each means. */
export interface RowPress {
  shift: boolean;
  /** Ctrl or Cmd without Shift. */
  toggle: boolean;
}

export interface TicketRowProps {
  ticket: TicketSummary;
  groupName: string | undefined;
  /** The assignee's name, null when the assignee is not in the directory. */
  assigneeName: string | null;
  /** The deleting colleague's name in the trash, null when unknown. */
  deletedByName: string | null;
  /** Names of colleagues reading the ticket; empty names stand for colleagues the directory does not know. */
  readers?: readonly string[];
  current: boolean;
  checked: boolean;
  now: number;
  onPress: (id: string, press: RowPress) => void;
  onMenu?: (id: string) => void;
}

const cornerMarks: Record<TicketState, typeof Check | null> = { done: Check, waiting: Clock, working: Dot, none: null };

function StateIcon({ state, unread }: { state: TicketState; unread: boolean }) {
  const { t } = useTranslation();
  const text = t(`ticket.state.${state}`);
  const label = unread ? t("ticket.state.withUnread", { state: text }) : text;
  const Envelope = unread ? Mail : MailOpen;
  const Corner = cornerMarks[state];
  return (
    <span role="img" aria-label={label} title={label} data-state={state} className="relative inline-flex size-5 text-muted-foreground">
      <Envelope aria-hidden className={cn("size-5", unread && "text-primary")} />
      {Corner && (
        <Corner aria-hidden className="absolute -end-1 -bottom-1 size-3 rounded-full bg-background text-foreground" />
      )}
    </span>
  );
}

function senderOf(ticket: TicketSummary, unknown: string): string {
  if (ticket.last_from_name && ticket.last_from) return `${ticket.last_from_name} <${ticket.last_from}>`;
  return ticket.last_from || unknown;
}

const wide = "@min-[44rem]/list";

function RowView({ ticket, groupName, assigneeName, deletedByName, readers, current, checked, now, onPress, onMenu }: TicketRowProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const state = ticketState(ticket.status, ticket.assignee_id);
  const unread = ticket.unread;
  const due = ticket.sla_due_at ? Date.parse(ticket.sla_due_at) : NaN;
  const overdue = !Number.isNaN(due) && due < now;
  const updated = ticket.updated_at ? Date.parse(ticket.updated_at) : NaN;
  const viewed = readers !== undefined && readers.length > 0;
  const shownAssignee = ticket.assignee_id ? (assigneeName ?? t("ticket.assignee.other")) : null;
  const sizeText = ticket.attachments_bytes > 0 ? formatBytes(ticket.attachments_bytes, language) : "";
  const badgeText = "@max-[16rem]/subject:sr-only";

  const press = (event: MouseEvent | KeyboardEvent) => {
    const toggle = (event.ctrlKey || event.metaKey) && !event.shiftKey;
    onPress(ticket.id, { shift: event.shiftKey, toggle });
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-ticket-row={ticket.id}
      aria-current={current ? "true" : undefined}
      data-overdue={overdue || undefined}
      data-checked={checked || undefined}
      data-viewed={viewed || undefined}
      data-unread={unread || undefined}
      onClick={press}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          press(event);
        }
      }}
      onContextMenu={
        onMenu
          ? (event) => {
              event.preventDefault();
              onMenu(ticket.id);
            }
          : undefined
      }
      className={cn(
        "group/row relative grid cursor-default items-center gap-x-3 gap-y-0.5 border-b px-3 py-2 text-sm outline-none",
        "grid-cols-[auto_minmax(0,1fr)_auto_auto] [grid-template-areas:'state_sender_attach_time''state_subject_subject_avatar']",
        `${wide}:grid-cols-[auto_1rem_3fr_2fr_1.25fr_1fr_5rem_9.75rem] ${wide}:py-1.5`,
        `${wide}:[grid-template-areas:'state_attach_subject_sender_group_assignee_size_time']`,
        "hover:bg-muted/60 focus-visible:bg-muted/60 focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset",
        "aria-[current=true]:bg-accent/60 data-checked:bg-primary/10 data-overdue:bg-destructive/5 data-viewed:shadow-[inset_0_-2px_0_var(--color-viewing)]",
      )}
    >
      {current && <span aria-hidden className="absolute inset-y-0 start-0 w-1 rounded-e bg-primary" />}
      <span className="[grid-area:state]">
        <StateIcon state={state} unread={unread} />
      </span>
      <span className="flex justify-center [grid-area:attach]">
        {ticket.has_attachments && (
          <Paperclip role="img" aria-label={t("reader.attachments")} className="size-3.5 text-muted-foreground" />
        )}
      </span>
      <span className="@container/subject min-w-0 [grid-area:subject]">
        <span className="flex min-w-0 flex-wrap items-center gap-1.5">
          <span className={cn("min-w-0 truncate", unread && "font-semibold", overdue && "text-destructive-text")}>
            {ticket.subject || t("reader.noSubject")}
          </span>
          {viewed && (
            <span className="truncate text-xs text-viewing">
              {t("viewing.readBy", {
                names: readers.map((name) => name || t("viewing.someone")).join(", "),
              })}
            </span>
          )}
          <span className={`contents ${wide}:hidden`}>
            <span className={cn("max-w-40 truncate rounded-full border px-1.5 text-[0.7rem] leading-4", badgeText)}>
              {ticket.group_id ? (groupName ?? t("groups.title")) : t("groups.none")}
            </span>
            <StatusChip status={ticket.status} className={badgeText} />
          </span>
          {ticket.newsletter && <NewsletterBadge reason={ticket.newsletter} textClassName={badgeText} />}
          {ticket.imported && <ImportedBadge textClassName={badgeText} />}
          <PriorityMark priority={ticket.priority} textClassName={cn(badgeText, `${wide}:sr-only`)} />
          <SlaBadge due={ticket.sla_due_at} className={overdue ? `${wide}:sr-only` : `${wide}:hidden`} />
        </span>
        {ticket.trash && (
          <span className="block truncate text-xs text-muted-foreground">
            {t("trash.rowMeta", {
              name: deletedByName ?? t("trash.unknownUser"),
              count: purgeDays(ticket.trash.purge_at, now),
            })}
          </span>
        )}
      </span>
      <span className={cn("min-w-0 truncate [grid-area:sender]", unread && "font-semibold", overdue && "text-destructive-text")}>
        {senderOf(ticket, t("reader.unknownSender"))}
      </span>
      <span className={`hidden min-w-0 truncate text-muted-foreground [grid-area:group] ${wide}:block`}>
        {ticket.group_id ? (groupName ?? "") : t("groups.none")}
      </span>
      <span className="flex min-w-0 items-center justify-end gap-2 [grid-area:avatar] @min-[44rem]/list:justify-start @min-[44rem]/list:[grid-area:assignee]">
        {shownAssignee === null ? (
          <span
            role="img"
            aria-label={t("ticket.assignee.none")}
            className="inline-block size-6 shrink-0 rounded-full border border-dashed border-muted-foreground/60"
          />
        ) : (
          <span className="inline-flex size-6 shrink-0 items-center justify-center rounded-full bg-muted text-[0.65rem] font-semibold">
            <span aria-hidden>{assigneeName ? initialsOf(assigneeName) || "?" : "?"}</span>
            <span className={`sr-only ${wide}:hidden`}>{shownAssignee}</span>
          </span>
        )}
        <span className={cn(`hidden min-w-0 truncate ${wide}:block`, unread && "font-semibold")}>{shownAssignee}</span>
      </span>
      <span className={cn(`hidden text-end text-xs tabular-nums text-muted-foreground [grid-area:size] ${wide}:block`, overdue && "text-destructive-text")}>
        {sizeText}
      </span>
      <span className={cn("flex items-center justify-end gap-1 text-xs whitespace-nowrap text-muted-foreground [grid-area:time]", overdue && "text-destructive-text")}>
        {!Number.isNaN(updated) && (
          <>
            {overdue && (
              <Clock
                role="img"
                aria-label={t("ticket.overdue", { date: formatMediumDateTime(due, language) })}
                className="size-3.5"
              />
            )}
            <time dateTime={ticket.updated_at ?? undefined} title={formatLocalDateTime(updated, language)}>
              <span className={`${wide}:hidden`}>{formatRelative(updated, language, now)}</span>
              <span className={`hidden ${wide}:inline`}>{formatFullDate(updated, language)}</span>
            </time>
          </>
        )}
      </span>
    </div>
  );
}

/** A row re-renders only when its own props change. */
export const TicketRow = memo(RowView);
