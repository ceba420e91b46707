// One row of the ticket list: nine cells and the marks of the theme. Rows
// take their words from the list (one set per language) instead of each
// asking the translation library: a list holds thousands of them.

import type { TFunction } from "i18next";
import { memo, type KeyboardEvent, type MouseEvent } from "react";
// Class names joined without conflict resolution (clsx, not the kit's cn): the row's classes never
// override each other, and a list of thousands of rows cannot afford a merge per element.
import { clsx as cn } from "clsx";
import { initialsOf } from "@/app-shell/users";
import { badge, chip, priorityTones, SlaView, statusTints } from "./badges";
import { formatBytes, formatFullDate, formatLocalDateTime, formatMediumDateTime, formatRelative, prepareFormats } from "./format";
import { purgeDays, ticketState, type TicketState } from "./params";
import type { TicketSummary } from "./queries";
import type { RowIconKind } from "./icons/tint";
import { TicketMenuButton, type TicketMenuHandle } from "../ticket/menu";
import "./row-icons.css";

/** How a row was pressed; the list decides what each means. */
export interface RowPress {
  shift: boolean;
  /** Ctrl or Cmd without Shift. */
  toggle: boolean;
}

/** The words of the rows in one language. */
export interface RowTexts {
  t: TFunction;
  language: string;
  states: Record<TicketState, { read: string; unread: string }>;
  statuses: Record<string, string>;
  priorities: Record<"high" | "urgent", string>;
  noSubject: string;
  unknownSender: string;
  noGroup: string;
  someGroup: string;
  unassigned: string;
  colleague: string;
  hasAttachments: string;
  newsletter: string;
  imported: string;
  importedHint: string;
  unknownUser: string;
  someone: string;
}

const states: TicketState[] = ["done", "waiting", "working", "none"];

const rowClasses = cn(
  "group/row relative grid cursor-default items-center gap-x-3 gap-y-0.5 border-b px-3 py-2 text-sm outline-none",
  "grid-cols-[auto_minmax(0,1fr)_auto_auto] [grid-template-areas:'state_sender_attach_time''state_subject_subject_avatar']",
  "@min-[44rem]/list:grid-cols-[auto_1rem_3fr_2fr_1.25fr_1fr_5rem_9.75rem] @min-[44rem]/list:py-1.5",
  "@min-[44rem]/list:[grid-template-areas:'state_attach_subject_sender_group_assignee_size_time']",
  "hover:bg-muted/60 focus-visible:bg-muted/60 focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset",
  "aria-[current=true]:bg-accent/60 data-checked:bg-primary/10 data-overdue:bg-destructive/5 data-viewed:shadow-[inset_0_-2px_0_var(--color-viewing)]",
);

/** The menu button (size-6 at end-1) takes the row's end: the row's own end padding grows past it. */
const rowWithMenuClasses = `${rowClasses} pe-8`;

export function rowTexts(t: TFunction, language: string): RowTexts {
  const stateTexts = Object.fromEntries(
    states.map((state) => {
      const read = t(`ticket.state.${state}`);
      return [state, { read, unread: t("ticket.state.withUnread", { state: read }) }];
    }),
  ) as RowTexts["states"];
  return {
    t,
    language,
    states: stateTexts,
    statuses: Object.fromEntries(["new", "open", "pending", "resolved", "closed"].map((status) => [status, t(`ticket.status.${status}`)])),
    priorities: { high: t("ticket.priority.high"), urgent: t("ticket.priority.urgent") },
    noSubject: t("reader.noSubject"),
    unknownSender: t("reader.unknownSender"),
    noGroup: t("groups.none"),
    someGroup: t("groups.title"),
    unassigned: t("ticket.assignee.none"),
    colleague: t("ticket.assignee.other"),
    hasAttachments: t("reader.attachments"),
    newsletter: t("newsletter.badge"),
    imported: t("ticket.imported"),
    importedHint: t("ticket.importedHint"),
    unknownUser: t("trash.unknownUser"),
    someone: t("viewing.someone"),
  };
}

const madeTexts = new WeakMap<object, Map<string, RowTexts>>();

/**
 * The rows' words, made once per translation library instance (`owner`; each component has its
 * own translation function of the same instance) and language.
 */
export function rowTextsOf(t: TFunction, language: string, owner: object = t): RowTexts {
  let made = madeTexts.get(owner);
  if (!made) {
    made = new Map();
    madeTexts.set(owner, made);
  }
  let texts = made.get(language);
  if (!texts) {
    texts = rowTexts(t, language);
    made.set(language, texts);
  }
  return texts;
}

/**
 * Does ahead, while a list is on its way, what its first rows would otherwise do first: the rows'
 * words, the formatters, and the messages that rows format with values (parsed once, then kept by
 * the translation library).
 */
export function prepareRows(t: TFunction, language: string, owner: object = t): void {
  rowTextsOf(t, language, owner);
  prepareFormats(language);
  t("ticket.menu.open", { number: 1 });
  t("ticket.overdue", { date: "" });
  t("trash.rowMeta", { name: "", count: 1 });
  t("viewing.readBy", { names: "" });
  t("sla.badge.left", { time: "" });
  t("sla.badge.overdue", { time: "" });
}

export interface TicketRowProps {
  ticket: TicketSummary;
  texts: RowTexts;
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
  /** The row's check box was pressed (Shift: a range; Ctrl or Cmd: pick). */
  onCheck?: (id: string, press: RowPress) => void;
  /** The check box is disabled (a request runs, or the rows are stale). */
  checkDisabled?: boolean;
  /** The list's ticket menu: the row's button at its right edge opens it. */
  menuHandle?: TicketMenuHandle;
}

/**
 * An icon of the rows: one element whose background is the icon in its colour and size (see
 * icons/tint.ts), hidden from screen readers unless it has a label.
 */
function RowIcon({ icon, label }: { icon: RowIconKind; label?: string }) {
  if (label === undefined) return <span aria-hidden className={`row-icon row-icon-${icon}`} />;
  return <span role="img" aria-label={label} className={`row-icon row-icon-${icon}`} />;
}

const cornerMarks: Record<TicketState, RowIconKind | null> = { done: "check-foreground", waiting: "clock-foreground", working: "dot-foreground", none: null };

function StateIcon({ state, unread, texts }: { state: TicketState; unread: boolean; texts: RowTexts }) {
  const label = unread ? texts.states[state].unread : texts.states[state].read;
  const corner = cornerMarks[state];
  return (
    <span role="img" aria-label={label} title={label} data-state={state} className="relative inline-flex size-5">
      <RowIcon icon={unread ? "mail-primary" : "mail-open-muted"} />
      {corner && (
        <span aria-hidden className="absolute -end-1 -bottom-1 flex size-3 rounded-full bg-background">
          <RowIcon icon={corner} />
        </span>
      )}
    </span>
  );
}

function senderOf(ticket: TicketSummary, unknown: string): string {
  if (ticket.last_from_name && ticket.last_from) return `${ticket.last_from_name} <${ticket.last_from}>`;
  return ticket.last_from || unknown;
}

/**
 * Badges keep their words for screen readers only while the subject cells are narrower than 16rem.
 * The list measures one row's cell and marks its scroll area (`subjectNarrowAttribute`): every row's
 * cell has the same width, and a size container per row would cost a style pass per row in every
 * layout.
 */
const badgeText = "[[data-narrow-subjects]_&]:sr-only";

/** The attribute of the scroll area while the subject cells are narrow. */
export const subjectNarrowAttribute = "data-narrow-subjects";

/** The subject cells are narrow below this width, in rem. */
export const narrowSubjectRem = 16;

interface RowBodyProps extends Omit<TicketRowProps, "onCheck" | "checkDisabled" | "menuHandle"> {
  /** Room for the check box that lies over the row. */
  boxSpace: boolean;
  /** Room at the row's end for the menu button that lies over it, so that it never covers the time. */
  menuSpace: boolean;
}

function RowView(props: RowBodyProps) {
  const { ticket, texts, groupName, assigneeName, deletedByName, readers, current, checked, now, onPress, onMenu, boxSpace, menuSpace } = props;
  const { t, language } = texts;
  const state = ticketState(ticket.status, ticket.assignee_id);
  const unread = ticket.unread;
  const due = ticket.sla_due_at ? Date.parse(ticket.sla_due_at) : NaN;
  const overdue = !Number.isNaN(due) && due < now;
  const updated = ticket.updated_at ? Date.parse(ticket.updated_at) : NaN;
  const viewed = readers !== undefined && readers.length > 0;
  const shownAssignee = ticket.assignee_id ? (assigneeName ?? texts.colleague) : null;
  const sizeText = ticket.attachments_bytes > 0 ? formatBytes(ticket.attachments_bytes, language) : "";
  const priority = ticket.priority === "high" || ticket.priority === "urgent" ? ticket.priority : null;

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
      className={menuSpace ? rowWithMenuClasses : rowClasses}
    >
      {current && <span aria-hidden className="absolute inset-y-0 start-0 w-1 rounded-e bg-primary" />}
      <span className="flex items-center gap-2 [grid-area:state]">
        {/* Room for the check box, which lies over the row rather than inside its button. */}
        {boxSpace && <span aria-hidden className="w-4 shrink-0" />}
        <StateIcon state={state} unread={unread} texts={texts} />
      </span>
      <span className="flex justify-center [grid-area:attach]">
        {ticket.has_attachments && <RowIcon icon="paperclip-muted" label={texts.hasAttachments} />}
      </span>
      <span data-subject-cell className="min-w-0 [grid-area:subject]">
        <span className="flex min-w-0 flex-wrap items-center gap-1.5">
          <span className={cn("min-w-0 truncate", unread && "font-semibold", overdue && "text-destructive-text")}>
            {ticket.subject || texts.noSubject}
          </span>
          {viewed && (
            <span className="truncate text-xs text-viewing">
              {t("viewing.readBy", { names: readers.map((name) => name || texts.someone).join(", ") })}
            </span>
          )}
          <span className="contents @min-[44rem]/list:hidden">
            <span className={cn("max-w-40 truncate rounded-full border px-1.5 text-[0.7rem] leading-4", badgeText)}>
              {ticket.group_id ? (groupName ?? texts.someGroup) : texts.noGroup}
            </span>
            <span data-status={ticket.status} className={cn(chip, statusTints[ticket.status] ?? statusTints.closed, badgeText)}>
              {texts.statuses[ticket.status] ?? ticket.status}
            </span>
          </span>
          {ticket.newsletter && (
            <span className={badge} title={t(`newsletter.reason.${ticket.newsletter}`)}>
              <RowIcon icon="newspaper-muted" />
              <span className={badgeText}>{texts.newsletter}</span>
              <span className="sr-only">{t(`newsletter.reason.${ticket.newsletter}`)}</span>
            </span>
          )}
          {ticket.imported && (
            <span className={badge} title={texts.importedHint}>
              <RowIcon icon="archive-muted" />
              <span className={badgeText}>{texts.imported}</span>
            </span>
          )}
          {priority && (
            <span
              data-priority={priority}
              className={cn(chip, "px-0", priorityTones[priority])}
            >
              <RowIcon icon={priority === "urgent" ? "chevrons-up-destructive" : "arrow-up-amber"} />
              <span className={cn(badgeText, "@min-[44rem]/list:sr-only")}>{texts.priorities[priority]}</span>
            </span>
          )}
          <SlaView due={ticket.sla_due_at} now={now} language={language} t={t} className={overdue ? "@min-[44rem]/list:sr-only" : "@min-[44rem]/list:hidden"} />
        </span>
        {ticket.trash && (
          <span className="block truncate text-xs text-muted-foreground">
            {t("trash.rowMeta", { name: deletedByName ?? texts.unknownUser, count: purgeDays(ticket.trash.purge_at, now) })}
          </span>
        )}
      </span>
      <span className={cn("min-w-0 truncate [grid-area:sender]", unread && "font-semibold", overdue && "text-destructive-text")}>
        {senderOf(ticket, texts.unknownSender)}
      </span>
      <span className="hidden min-w-0 truncate text-muted-foreground [grid-area:group] @min-[44rem]/list:block">
        {ticket.group_id ? (groupName ?? "") : texts.noGroup}
      </span>
      <span className="flex min-w-0 items-center justify-end gap-2 [grid-area:avatar] @min-[44rem]/list:justify-start @min-[44rem]/list:[grid-area:assignee]">
        {shownAssignee === null ? (
          <span role="img" aria-label={texts.unassigned} className="inline-block size-6 shrink-0 rounded-full border border-dashed border-muted-foreground/60" />
        ) : (
          <span className="inline-flex size-6 shrink-0 items-center justify-center rounded-full bg-muted text-[0.65rem] font-semibold">
            <span aria-hidden>{assigneeName ? initialsOf(assigneeName) || "?" : "?"}</span>
            <span className="sr-only @min-[44rem]/list:hidden">{shownAssignee}</span>
          </span>
        )}
        <span className={cn("hidden min-w-0 truncate @min-[44rem]/list:block", unread && "font-semibold")}>{shownAssignee}</span>
      </span>
      <span className={cn("hidden text-end text-xs tabular-nums text-muted-foreground [grid-area:size] @min-[44rem]/list:block", overdue && "text-destructive-text")}>
        {sizeText}
      </span>
      <span className={cn("flex items-center justify-end gap-1 text-xs whitespace-nowrap text-muted-foreground [grid-area:time]", overdue && "text-destructive-text")}>
        {!Number.isNaN(updated) && (
          <>
            {overdue && <RowIcon icon="clock-destructive" label={t("ticket.overdue", { date: formatMediumDateTime(due, language) })} />}
            <time dateTime={ticket.updated_at ?? undefined} title={formatLocalDateTime(updated, language)}>
              <span className="@min-[44rem]/list:hidden">{formatRelative(updated, language, now)}</span>
              <span className="hidden @min-[44rem]/list:inline">{formatFullDate(updated, language)}</span>
            </time>
          </>
        )}
      </span>
    </div>
  );
}

/** The row's own button; it re-renders only when its own props change. */
const RowBody = memo(RowView);

/**
 * The row with its check box and menu button, which sit beside the row's own button rather than
 * inside it. The checked mark lives on this frame, so that checking every row of a long list
 * redraws only the frames and their boxes, never the rows' contents.
 */
function RowFrame(props: TicketRowProps) {
  const { onCheck, checkDisabled, menuHandle, checked, ticket, texts, ...body } = props;
  if (!onCheck && !menuHandle) return <RowBody {...body} ticket={ticket} texts={texts} checked={checked} boxSpace={false} menuSpace={false} />;
  return (
    <div data-row-frame={ticket.id} data-checked={checked || undefined} className="group/row relative data-checked:bg-primary/10">
      <RowBody {...body} ticket={ticket} texts={texts} checked={false} boxSpace={onCheck !== undefined} menuSpace={menuHandle !== undefined} />
      {onCheck && (
        <input
          type="checkbox"
          data-row-box
          aria-label={ticket.subject || `#${ticket.number}`}
          checked={checked}
          disabled={checkDisabled}
          onChange={() => {}}
          onClick={(event) => onCheck(ticket.id, { shift: event.shiftKey, toggle: (event.ctrlKey || event.metaKey) && !event.shiftKey })}
          className="absolute inset-y-0 start-3 my-auto size-4 accent-primary focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring"
        />
      )}
      {menuHandle && (
        <span className="absolute end-1 top-1 flex rounded-sm bg-background/90">
          <TicketMenuButton handle={menuHandle} id={ticket.id} label={texts.t("ticket.menu.open", { number: ticket.number })} />
        </span>
      )}
    </div>
  );
}

/** A row re-renders only when its own props change. */
export const TicketRow = memo(RowFrame);
