// The ticket reader: header and toolbar, details, the thread with notes woven in, the outbox,
// side sections, and the reply window's place at the end of the document.

import { useQueryClient } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { Building2, MailOpen, Reply, ReplyAll, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { useArbiscanAvailability } from "@/app-shell/arbiscan";
import { useRights } from "@/app-shell/rights";
import { toast } from "@/app-shell/toast";
import { useUsersDirectory } from "@/app-shell/users";
import { useGroups } from "@/inbox/data/groups";
import { ImportedBadge, NewsletterBadge, PriorityMark, StatusChip, TicketNumber } from "@/inbox/list/badges";
import { setTicketRead, trashTicket } from "@/inbox/ticket/actions";
import { NewsletterSwitch } from "@/inbox/ticket/newsletter";
import { useViewingHeartbeat } from "@/inbox/ticket/presence";
import { TicketSlaLine } from "@/inbox/ticket/sla-line";
import { ApiError, getTicketsByTicketContacts } from "@/public";
import { Button, cn, deleteShortcutLabel, replyShortcutLabel, resolveShortcutLabel, unreadShortcutLabel } from "@/ui";
import { useCardChange, useTicketCard, type CardMessage } from "./card";
import { ChangeAlert, DetailsPanel, TrashBanner } from "./details";
import { TicketHistory } from "./history";
import { TicketLegalHold } from "./legal-hold";
import { NoteCard, NoteForm, useNotes } from "./notes";
import { gapBetween, isReadOnly, readerCommandOf, weaveThread, type ReaderCommand } from "./rules";
import { ErpBar, SharedFiles, TicketItems } from "./side";
import { ForwardButton, GapLine, MessageCard, OutboxCard } from "./thread";

export const DETAILS_KEY = "corvane.reader.actions-open";

function readDetailsOpen(): boolean {
  try {
    return localStorage.getItem(DETAILS_KEY) === "1";
  } catch {
    return false;
  }
}

function writeDetailsOpen(open: boolean): void {
  try {
    localStorage.setItem(DETAILS_KEY, open ? "1" : "0");
  } catch {
    // Storage refused: the choice lasts for this page only.
  }
}

export interface ReplyMode {
  mode: "reply" | "reply_all";
  n: number;
}

/** What the reply window's content (the composer) gets. */
export interface ReplySlotProps {
  ticket: string;
  defaultTo: string | undefined;
  open: boolean;
  mode: ReplyMode;
  focusRequest: number;
  onDraft: (changed: boolean) => void;
  onClose: () => void;
  onDone: () => void;
}

export interface ForwardSlotProps {
  ticket: string;
  /** One message, or the whole thread when absent. */
  message?: string;
  onClose: () => void;
}

export interface TicketReaderProps {
  ticket: string;
  me: string;
  role?: string;
  focusReply?: boolean;
  replyRequest?: number;
  narrow?: boolean;
  onRemoved: (ticket: string) => void;
  onRestored: (ticket: string) => void;
  onBack: () => void;
  onNext?: () => void;
  onDone: (ticket: string) => void;
  /** The composer shown inside the reply window. */
  replySlot?: (props: ReplySlotProps) => ReactNode;
  /** The forward dialog. */
  forwardSlot?: (props: ForwardSlotProps) => ReactNode;
}

interface Contact {
  id: string;
  display_name?: string | null;
  email?: string | null;
  company?: string | null;
}

export function ReaderPlaceholder() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-1 p-8 text-center">
      <h2 className="font-medium">{t("reader.placeholder.title")}</h2>
      <p className="text-sm text-muted-foreground">{t("reader.placeholder.text")}</p>
    </div>
  );
}

/** A menu or a dialog is showing (hidden ones kept in the document do not count). */
function layerOpen(): boolean {
  const layers = document.querySelectorAll("dialog[open], [role='menu'], [role='dialog'], [role='alertdialog']");
  return Array.from(layers).some((layer) => layer.getClientRects().length > 0);
}

// The ticket last marked read. The page may mount the reader anew for the same ticket; that is no
// new opening and marks nothing.
let lastMarked: string | undefined;

/** Marks the ticket read when its card first loads, once per opening of another ticket. */
function useMarkReadOnce(ticket: string, loaded: boolean): void {
  const client = useQueryClient();
  useEffect(() => {
    if (!loaded || lastMarked === ticket) return;
    lastMarked = ticket;
    void setTicketRead(client, ticket, true);
  }, [client, ticket, loaded]);
}

/** The reader remounts per ticket: a new id starts with a closed reply window and fresh state. */
export function TicketReader(props: TicketReaderProps) {
  return <ReaderOf key={props.ticket} {...props} />;
}

function ReaderOf({ ticket, me, role = "agent", focusReply = false, replyRequest = 0, narrow = false, onRemoved, onRestored, onBack, onNext, onDone, replySlot, forwardSlot }: TicketReaderProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const card = useTicketCard(ticket);
  const data = card.data;
  const users = useUsersDirectory();
  const groups = useGroups();
  const rights = useRights(role);
  const arbiscan = useArbiscanAvailability(role);
  const notes = useNotes(ticket);
  const contacts = getTicketsByTicketContacts.useQuery<{ contacts?: Contact[] }>(ticket, { enabled: Boolean(data) });
  const [detailsOpen, setDetailsOpen] = useState(readDetailsOpen);
  const [replyOpen, setReplyOpen] = useState(false);
  const [draft, setDraft] = useState(false);
  const [mode, setMode] = useState<ReplyMode>({ mode: "reply", n: 0 });
  const [forward, setForward] = useState<{ message?: string } | undefined>(undefined);
  const change = useCardChange(data, () => onDone(ticket));
  const scroller = useRef<HTMLDivElement>(null);

  useMarkReadOnce(ticket, Boolean(data));
  useViewingHeartbeat(ticket);

  const openReply = useCallback((next: "reply" | "reply_all") => {
    setReplyOpen(true);
    setMode((old) => ({ mode: next, n: old.n + 1 }));
  }, []);

  // A reply request from the list opens the window (state derived while rendering).
  const [seenRequest, setSeenRequest] = useState(0);
  if (replyRequest !== seenRequest) {
    setSeenRequest(replyRequest);
    if (replyRequest > 0) openReply("reply");
  }

  const lastMessage = data?.messages[data.messages.length - 1]?.id;
  useEffect(() => {
    if (!lastMessage) return;
    const node = scroller.current?.querySelector(`[data-message="${CSS.escape(lastMessage)}"]`);
    if (node && "scrollIntoView" in node) (node as HTMLElement).scrollIntoView({ block: "start" });
  }, [lastMessage]);

  const writable = data ? !isReadOnly(data.ticket, data.permissions) : false;

  const runCommand = useCallback(
    (command: ReaderCommand) => {
      if (!data) return;
      if (command === "reply") openReply("reply");
      else if (command === "resolve") change.mutate({ status: "resolved" });
      else if (command === "unread") {
        void setTicketRead(client, ticket, false);
        toast.success(t("ticket.markedUnread"));
      } else if (command === "trash") void trashTicket(client, { id: ticket, version: data.ticket.version }, t, () => onRemoved(ticket));
    },
    [data, openReply, change, client, ticket, t, onRemoved],
  );

  useEffect(() => {
    if (!data) return;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof HTMLElement ? event.target : document.body;
      const command = readerCommandOf(
        event,
        {
          tag: target.tagName,
          editable: target.isContentEditable,
          role: target.getAttribute("role"),
          inComposer: Boolean(target.closest("[data-reply-window]")),
        },
        { writable, status: data.ticket.status, inTrash: Boolean(data.ticket.trash), pending: change.isPending, layerOpen: layerOpen() },
        navigator.platform ?? "",
      );
      // Ctrl+W never closes the tab while a reader is open, whatever it does here.
      if (event.code === "KeyW" && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey) event.preventDefault();
      if (!command) return;
      event.preventDefault();
      runCommand(command);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [data, writable, change.isPending, runCommand]);

  if (card.isPending) {
    return (
      <section data-reader aria-busy className="flex flex-1 flex-col gap-3 p-4">
        {narrow && (
          <Button variant="outline" size="sm" className="self-start" onClick={onBack}>
            {t("reader.back")}
          </Button>
        )}
        {[0, 1, 2, 3].map((bar) => (
          <div key={bar} className="h-4 animate-pulse rounded bg-muted" />
        ))}
      </section>
    );
  }
  if (!data) {
    const missing = card.error instanceof ApiError && card.error.status === 404;
    return (
      <section data-reader className="flex flex-1 flex-col items-start gap-3 p-4">
        {narrow && (
          <Button variant="outline" size="sm" onClick={onBack}>
            {t("reader.back")}
          </Button>
        )}
        <p role="alert">{missing ? t("reader.notFound") : t("reader.error")}</p>
        {!missing && (
          <Button variant="outline" size="sm" onClick={() => void card.refetch()}>
            {t("reader.retry")}
          </Button>
        )}
      </section>
    );
  }

  const { ticket: info, messages, permissions } = data;
  const inTrash = Boolean(info.trash);
  const detailsAvailable = !inTrash && (permissions.includes("reply") || permissions.includes("assign"));
  const mayForward = writable && messages.length > 0;
  const contactList = contacts.data?.contacts ?? [];
  const firstAddress = contactList[0]?.email;
  const lastIncoming = [...messages].reverse().find((message) => message.direction === "in");
  const entries = weaveThread(messages, notes.notes);
  const done = info.status === "resolved" || info.status === "closed";
  const replyTitle = platform.closeKeys ? `${t("reader.reply")} (${replyShortcutLabel()})` : t("reader.reply");
  const unreadLabel = t("reader.markUnread");
  const toggleDetails = () => {
    setDetailsOpen((open) => {
      writeDetailsOpen(!open);
      return !open;
    });
  };

  const previousOf = new Map<string, CardMessage>();
  messages.forEach((message, index) => {
    if (index > 0) previousOf.set(message.id, messages[index - 1]!);
  });
  const thread = entries.map((entry) => {
    if (entry.kind === "note") {
      return <NoteCard key={`note-${entry.note.id}`} ticket={ticket} note={entry.note} me={me} writable={writable} users={users.list} />;
    }
    const message = entry.message;
    const previous = previousOf.get(message.id);
    const gap = previous ? gapBetween(previous, message) : undefined;
    return (
      <div key={`message-${message.id}`} className="flex flex-col gap-1">
        {gap && <GapLine gap={gap} />}
        <MessageCard
          ticket={ticket}
          message={message}
          initiallyOpen={message.id === lastMessage}
          forward={mayForward ? <ForwardButton onClick={() => setForward({ message: message.id })} /> : undefined}
        />
      </div>
    );
  });

  return (
    <section data-reader aria-labelledby={`ticket-${ticket}-subject`} className="flex min-h-0 flex-1 flex-col">
      <header className="flex flex-col gap-2 border-b p-3">
        <div className="flex flex-wrap items-center gap-2">
          {narrow && (
            <Button variant="outline" size="sm" onClick={onBack}>
              {t("reader.back")}
            </Button>
          )}
          <TicketNumber number={info.number} />
          <StatusChip status={info.status} />
          {info.newsletter && <NewsletterBadge reason={info.newsletter} />}
          {info.imported && <ImportedBadge />}
          <PriorityMark priority={info.priority} />
          {!writable &&
            (info.tags ?? []).map((tag) => (
              <span key={tag} className="rounded-full bg-muted px-2 py-0.5 text-xs">
                {tag}
              </span>
            ))}
        </div>
        <h2 id={`ticket-${ticket}-subject`} className="text-lg font-semibold break-words">
          {info.subject || t("reader.noSubject")}
        </h2>
        {contactList.length > 0 && (
          <div className="flex flex-wrap items-center gap-3 text-sm">
            <span className="text-muted-foreground">{t("reader.customer")}</span>
            {contactList.map((contact) => (
              <span key={contact.id} className="inline-flex items-center gap-2">
                <Link to="/contacts" search={{ contact: contact.id } as never} title={t("reader.openContact")} className="underline">
                  {contact.display_name ? `${contact.display_name}${contact.email ? ` <${contact.email}>` : ""}` : contact.email}
                </Link>
                {contact.company && (
                  <span className="inline-flex items-center gap-1 text-muted-foreground">
                    <Building2 aria-hidden className="size-3" />
                    {contact.company}
                  </span>
                )}
              </span>
            ))}
          </div>
        )}
        <p className="text-xs text-muted-foreground">{t("reader.messageCount", { count: messages.length })}</p>
        <TicketSlaLine sla={data.sla} />
        <div role="toolbar" aria-label={t("reader.toolbar")} className="flex flex-wrap items-center gap-1">
          {writable && (
            <>
              <Button size="sm" variant={replyOpen ? "default" : "outline"} aria-pressed={replyOpen} title={replyTitle} onClick={() => (replyOpen ? setReplyOpen(false) : openReply("reply"))}>
                <Reply aria-hidden />
                {t("reader.reply")}
              </Button>
              <Button size="icon-sm" variant="ghost" aria-label={t("reader.replyAll")} title={t("reader.replyAll")} onClick={() => openReply("reply_all")}>
                <ReplyAll aria-hidden />
              </Button>
            </>
          )}
          {mayForward && (
            <Button size="sm" variant="ghost" title={t("reader.forwardThread")} onClick={() => setForward({})}>
              {t("reader.forward")}
            </Button>
          )}
          {writable && (
            <Button size="sm" variant="outline" title={t("reader.resolveTooltip", { shortcut: resolveShortcutLabel() })} disabled={done || change.isPending} onClick={() => change.mutate({ status: "resolved" })}>
              {t("reader.resolve")}
            </Button>
          )}
          <span aria-hidden className="mx-1 h-5 w-px bg-border" />
          {arbiscan === "allowed" && firstAddress && (
            <Link to="/legal-check" search={{ email: firstAddress } as never} title={t("reader.legalCheckTitle")} className="rounded-sm px-2 text-sm underline outline-none focus-visible:ring-2 focus-visible:ring-ring/50">
              {t("reader.legalCheck")}
            </Link>
          )}
          <Button size="icon-sm" variant="ghost" aria-label={unreadLabel} title={`${unreadLabel} (${unreadShortcutLabel()})`} onClick={() => runCommand("unread")}>
            <MailOpen aria-hidden />
          </Button>
          <NewsletterSwitch ticket={info} viewer={{ id: me, role }} permissions={permissions} />
          {writable && !inTrash && (
            <Button size="icon-sm" variant="ghost" aria-label={t("trash.deleteLabel")} title={t("trash.deleteTooltip", { shortcut: deleteShortcutLabel() })} onClick={() => runCommand("trash")}>
              <Trash2 aria-hidden />
            </Button>
          )}
          {detailsAvailable && (
            <Button size="sm" variant="ghost" aria-expanded={detailsOpen} onClick={toggleDetails}>
              {detailsOpen ? t("reader.hideActions") : t("reader.showActions")}
            </Button>
          )}
          {onNext && (
            <>
              <span aria-hidden className="mx-1 h-5 w-px bg-border" />
              <Button size="sm" variant="ghost" onClick={onNext}>
                {t("reader.next")}
              </Button>
            </>
          )}
          {!replyOpen && draft && <span className="ms-2 text-xs text-muted-foreground">{t("reader.draftAvailable")}</span>}
        </div>
        {change.isError && <ChangeAlert error={change.error} onDismiss={() => change.reset()} />}
        {detailsAvailable && detailsOpen && <DetailsPanel card={data} me={me} users={users.list} pending={change.isPending} onChange={(body) => change.mutate(body)} />}
        {inTrash && <TrashBanner card={data} users={users.byId} mayPurge={rights.holds("tickets.purge")} onRestored={onRestored} onRemoved={onRemoved} />}
      </header>
      <div ref={scroller} className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3">
        <ErpBar ticket={ticket} />
        <div role="feed" aria-label={t("reader.thread")} className="flex flex-col gap-2">
          {thread}
        </div>
        {(data.outbox ?? []).map((entry) => (
          <OutboxCard key={entry.id} entry={entry} />
        ))}
        {(writable || notes.isError) && (
          <section aria-labelledby={`note-form-${ticket}`} className="rounded-md border p-3">
            <h3 id={`note-form-${ticket}`} className="mb-2 text-sm font-medium">
              {t("notes.title")}
            </h3>
            {notes.isError && (
              <p role="alert" className="mb-2 text-sm text-destructive">
                {t("notes.error")}
              </p>
            )}
            {writable && <NoteForm ticket={ticket} users={users.list} />}
          </section>
        )}
        <TicketItems ticket={ticket} writable={writable} />
        <SharedFiles ticket={ticket} me={me} admin={role === "admin"} />
        <TicketLegalHold ticket={ticket} role={role} />
        <TicketHistory ticket={ticket} users={users.byId} groups={groups.names} />
      </div>
      <ReplyWindow open={replyOpen} onCollapse={() => setReplyOpen(false)}>
        {replySlot?.({
          ticket,
          defaultTo: lastIncoming?.from ?? undefined,
          open: replyOpen,
          mode,
          focusRequest: focusReply ? mode.n : 0,
          onDraft: setDraft,
          onClose: () => setReplyOpen(false),
          onDone: () => onDone(ticket),
        })}
      </ReplyWindow>
      {forward && forwardSlot?.({ ticket, message: forward.message, onClose: () => setForward(undefined) })}
    </section>
  );
}

/** The reply window lives at the end of the document body; a backdrop closes it while open. */
function ReplyWindow({ open, onCollapse, children }: { open: boolean; onCollapse: () => void; children: ReactNode }) {
  const { t } = useTranslation();
  const [host] = useState(() => document.createElement("div"));
  useEffect(() => {
    host.setAttribute("data-reply-window", "");
    document.body.appendChild(host);
    return () => host.remove();
  }, [host]);
  const names = useMemo(() => ({ collapse: t("reader.collapseReply") }), [t]);
  return createPortal(
    <div data-open={open ? "" : undefined} hidden={!open}>
      {open && <button type="button" tabIndex={-1} aria-label={names.collapse} className="fixed inset-0 z-30 cursor-default bg-black/20" onClick={onCollapse} />}
      <div className={cn("fixed inset-x-0 bottom-0 z-40 mx-auto max-w-3xl rounded-t-lg border bg-background p-3 shadow-lg")} role="region" aria-label={t("reader.reply")}>
        {children}
      </div>
    </div>,
    host,
  );
}
