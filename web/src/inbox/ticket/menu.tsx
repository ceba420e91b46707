// The row menu of a ticket. One menu serves the whole list: every row's
// button is a plain button that opens the same menu (through a handle) for
// its ticket, so that thousands of rows hold neither a menu nor a menu
// trigger of their own.

import { useQueryClient } from "@tanstack/react-query";
import { memo, useCallback, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { MenuCheckItem, MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuSub, MenuSubContent, MenuSubTrigger } from "@/app-shell/menu";
import { useUsersDirectory } from "@/app-shell/users";
import { getTicketsByTicket } from "@/public";
import { useGroups } from "../data/groups";
import type { TicketSummary } from "../list/queries";
import { setTicketRead, shareableTicketLink, ticketLink, trashTicket, useTicketChange } from "./actions";
import { NewsletterEntries, type Viewer } from "./newsletter";

/** What the list's one menu shows: whose menu it is, the button it hangs from, whether it is open. */
interface MenuTarget {
  id: string;
  opener: HTMLElement | null;
  open: boolean;
}

/** Opens the list's one ticket menu from any row. */
export class TicketMenuHandle {
  private target: MenuTarget | undefined;
  private readonly listeners = new Set<() => void>();
  /** The ticket whose menu was open when a press on its own button began, or that the press closed: the press ends there. */
  private pressedWhileOpen: string | undefined;

  /** Opens the menu of the ticket, below its row's menu button (found by its id when not given). */
  open(id: string, opener?: HTMLElement | null): void {
    const element = opener ?? (typeof document === "undefined" ? null : document.getElementById(ticketMenuTriggerId(id)));
    this.set({ id, opener: element, open: true });
  }

  /** Closes the menu; `cause`, the target of the event that closed it, when that was a press outside the menu. */
  close(cause?: EventTarget | null): void {
    if (!this.target?.open) return;
    if (cause instanceof Node && this.target.opener?.contains(cause)) this.pressedWhileOpen = this.target.id;
    this.set({ ...this.target, open: false });
  }

  get isOpen(): boolean {
    return this.target?.open ?? false;
  }

  /** A press on a row's menu button begins. */
  pressStart(id: string): void {
    if (this.target?.open && this.target.id === id) this.pressedWhileOpen = id;
    else if (this.pressedWhileOpen !== id) this.pressedWhileOpen = undefined;
  }

  /** A row's menu button was pressed: it opens its menu, or closes it when that was open. */
  press(id: string, opener: HTMLElement): void {
    const closing = this.pressedWhileOpen === id || (this.target?.open === true && this.target.id === id);
    this.pressedWhileOpen = undefined;
    if (closing) this.close();
    else this.open(id, opener);
  }

  /** @internal The menu's current target, for its host. */
  current(): MenuTarget | undefined {
    return this.target;
  }

  /** @internal */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private set(target: MenuTarget): void {
    this.target = target;
    for (const listener of this.listeners) listener();
  }
}

export function createTicketMenuHandle(): TicketMenuHandle {
  return new TicketMenuHandle();
}

/** The DOM id of a row's menu button. */
export function ticketMenuTriggerId(id: string): string {
  return `ticket-menu-${id}`;
}

const priorities = ["low", "normal", "high", "urgent"] as const;

interface TicketAnswer {
  ticket?: { version?: number; status?: string; priority?: string; assignee_id?: string | null; group_id?: string | null; unread?: boolean };
  permissions?: string[];
}

/** Which entries the menu offers, from the ticket, the permissions and the platform. */
export function menuEntries(input: { trash: boolean; permissions: readonly string[]; web: boolean; status: string; unread: boolean; busy: boolean }) {
  const editable = !input.trash && input.permissions.includes("reply");
  return {
    newTab: input.web,
    reply: editable,
    resolve: editable,
    resolveDisabled: input.status === "resolved" || input.status === "closed" || input.busy,
    assign: editable && input.permissions.includes("assign"),
    priority: editable,
    group: editable,
    newsletter: editable,
    trash: editable,
    read: input.unread ? ("markRead" as const) : ("markUnread" as const),
    copyLink: true,
  };
}

export interface TicketMenuProps {
  ticket: TicketSummary;
  viewer: Viewer;
  onReply?: (id: string) => void;
  onTrashed?: (id: string) => void;
}

/** The entries of one ticket's menu (inside an open menu). */
export function TicketMenu({ ticket, viewer, onReply, onTrashed }: TicketMenuProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const inTrash = Boolean(ticket.trash);
  const answer = getTicketsByTicket.useQuery<TicketAnswer>(ticket.id, { enabled: !inTrash, staleTime: 10_000 });
  const record = answer.data?.ticket;
  const permissions = Array.isArray(answer.data?.permissions) ? answer.data.permissions : [];
  const version = typeof record?.version === "number" ? record.version : ticket.version;
  const status = record?.status ?? ticket.status;
  const priority = record?.priority ?? ticket.priority;
  const assignee = record?.assignee_id !== undefined ? record.assignee_id : ticket.assignee_id;
  const group = record?.group_id !== undefined ? record.group_id : ticket.group_id;
  const change = useTicketChange({ id: ticket.id, version });
  const { list: users } = useUsersDirectory();
  const { flat: groups } = useGroups();
  const entries = menuEntries({ trash: inTrash, permissions, web: platform.kind === "web", status, unread: ticket.unread, busy: change.isPending });
  const colleagues = useMemo(() => users.filter((user) => user.id !== viewer.id && user.role !== "auditor" && !user.disabled && user.status !== "disabled"), [users, viewer.id]);

  const items: ReactNode[] = [];
  if (entries.newTab) {
    items.push(
      <MenuItem key="newTab" onClick={() => void window.open(ticketLink(ticket.id), "_blank", "noopener,noreferrer")}>
        {t("ticket.menu.newTab")}
      </MenuItem>,
    );
  }
  if (entries.reply) {
    items.push(
      <MenuItem key="reply" onClick={() => onReply?.(ticket.id)}>
        {t("ticket.menu.reply")}
      </MenuItem>,
      <MenuItem key="resolve" disabled={entries.resolveDisabled} onClick={() => change.mutate({ status: "resolved" })}>
        {t("ticket.menu.resolve")}
      </MenuItem>,
      <MenuSeparator key="sep1" />,
    );
    if (entries.assign) {
      items.push(
        <MenuSub key="assign">
          <MenuSubTrigger>{t("ticket.menu.assign")}</MenuSubTrigger>
          <MenuSubContent>
            <MenuItem onClick={() => change.mutate({ assignee_id: viewer.id })}>{t("ticket.menu.toMe")}</MenuItem>
            {colleagues.map((user) => (
              <MenuCheckItem closeOnClick key={user.id} checked={assignee === user.id} onClick={() => change.mutate({ assignee_id: user.id })}>
                {user.name}
              </MenuCheckItem>
            ))}
            {assignee && (
              <>
                <MenuSeparator />
                <MenuItem onClick={() => change.mutate({ assignee_id: null })}>{t("ticket.action.unassign")}</MenuItem>
              </>
            )}
          </MenuSubContent>
        </MenuSub>,
      );
    }
    items.push(
      <MenuSub key="priority">
        <MenuSubTrigger>{t("ticket.action.priority")}</MenuSubTrigger>
        <MenuSubContent>
          {priorities.map((value) => (
            <MenuCheckItem closeOnClick key={value} checked={priority === value} onClick={() => change.mutate({ priority: value })}>
              {t(`ticket.priority.${value}`)}
            </MenuCheckItem>
          ))}
        </MenuSubContent>
      </MenuSub>,
      <MenuSub key="group">
        <MenuSubTrigger>{t("ticket.menu.toGroup")}</MenuSubTrigger>
        <MenuSubContent>
          <MenuCheckItem closeOnClick checked={!group} onClick={() => change.mutate({ group_id: null })}>
            {t("groups.none")}
          </MenuCheckItem>
          {groups.map(({ group: entry, depth }) => (
            <MenuCheckItem closeOnClick key={entry.id} checked={group === entry.id} onClick={() => change.mutate({ group_id: entry.id })}>
              <span ref={(node) => void (node && (node.style.paddingInlineStart = `${depth * 12}px`))}>{entry.name}</span>
            </MenuCheckItem>
          ))}
        </MenuSubContent>
      </MenuSub>,
      <MenuSeparator key="sep2" />,
      <MenuSub key="newsletter">
        <MenuSubTrigger>{t("newsletter.menu")}</MenuSubTrigger>
        <MenuSubContent>
          <NewsletterEntries ticket={{ ...ticket, version }} viewer={viewer} />
        </MenuSubContent>
      </MenuSub>,
      <MenuItem key="trash" onClick={() => void trashTicket(client, { id: ticket.id, version }, t, onTrashed)}>
        {t("ticket.menu.trash")}
      </MenuItem>,
    );
  }
  items.push(
    <MenuItem key="read" onClick={() => void setTicketRead(client, ticket.id, entries.read === "markRead")}>
      {t(`ticket.menu.${entries.read}`)}
    </MenuItem>,
    <MenuItem
      key="copy"
      onClick={() => {
        void shareableTicketLink(ticket.id).then((link) => {
          if (link) return navigator.clipboard?.writeText(link);
        }).catch(() => {});
      }}
    >
      {t("ticket.menu.copyLink")}
    </MenuItem>,
  );
  return <>{items}</>;
}

export interface TicketMenuHostProps {
  handle: TicketMenuHandle;
  /** Finds the ticket of an open menu by its id. */
  ticketOf: (id: string) => TicketSummary | undefined;
  viewer: Viewer;
  onReply?: (id: string) => void;
  onTrashed?: (id: string) => void;
}

function useMenuTarget(handle: TicketMenuHandle): MenuTarget | undefined {
  const subscribe = useCallback((listener: () => void) => handle.subscribe(listener), [handle]);
  const current = useCallback(() => handle.current(), [handle]);
  return useSyncExternalStore(subscribe, current, current);
}

/** The one menu of a list, opened by any row's button (or its right mouse button). */
export function TicketMenuHost({ handle, ticketOf, viewer, onReply, onTrashed }: TicketMenuHostProps) {
  const target = useMenuTarget(handle);
  const opener = target?.opener ?? null;
  const open = target?.open === true;
  // The button shows that its menu is open, as a menu trigger does; the rows themselves do not
  // draw again for it.
  useEffect(() => {
    if (!opener || !open) return;
    opener.setAttribute("aria-expanded", "true");
    opener.setAttribute("data-popup-open", "");
    return () => {
      opener.setAttribute("aria-expanded", "false");
      opener.removeAttribute("data-popup-open");
    };
  }, [opener, open]);
  const ticket = target ? ticketOf(target.id) : undefined;
  return (
    <MenuRoot
      open={open && ticket !== undefined}
      onOpenChange={(next, details) => {
        if (!next) handle.close(details.reason === "outside-press" ? details.event.target : null);
      }}
    >
      <MenuContent
        anchor={opener}
        // Back to the row's menu button when the menu closes, wherever it was opened from.
        finalFocus={() => (opener?.isConnected ? opener : true)}
      >
        {ticket && <TicketMenu key={ticket.id} ticket={ticket} viewer={viewer} onReply={onReply} onTrashed={onTrashed} />}
      </MenuContent>
    </MenuRoot>
  );
}

/**
 * A row's menu button: visible while the row is hovered or focused, or its menu is open; it never
 * opens the ticket. A plain button: the list's menu hangs from whichever button opened it.
 */
export const TicketMenuButton = memo(function TicketMenuButton({ handle, id, label }: { handle: TicketMenuHandle; id: string; label: string }) {
  return (
    <button
      type="button"
      id={ticketMenuTriggerId(id)}
      aria-haspopup="menu"
      aria-expanded="false"
      aria-label={label}
      title={label}
      onPointerDown={() => handle.pressStart(id)}
      onClick={(event) => handle.press(id, event.currentTarget)}
      onKeyDown={(event) => {
        // As on a menu button: the arrow keys open the menu too.
        if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
        event.preventDefault();
        handle.open(id, event.currentTarget);
      }}
      className="inline-flex size-6 items-center justify-center rounded-sm outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
    >
      {/* Hidden rather than made transparent by opacity: the button has nothing else to show until
          its row is hovered or focused or its menu is open, and an opacity per row would cost every
          scrolled frame; a hidden icon is not painted at all. */}
      <span
        aria-hidden
        className="row-icon row-icon-ellipsis-muted invisible group-hover/row:visible group-focus-within/row:visible [[data-popup-open]>&]:visible"
      />
    </button>
  );
});
