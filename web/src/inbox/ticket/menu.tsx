// The row menu of a ticket. One menu serves the whole list: every row's
// button is a trigger of the same menu (through a handle) and carries its
// ticket's id, so that thousands of rows do not each hold a menu of their own.

import { Menu } from "@base-ui/react/menu";
import { useQueryClient } from "@tanstack/react-query";
import { MoreHorizontal } from "lucide-react";
import { memo, useMemo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { MenuCheckItem, MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuSub, MenuSubContent, MenuSubTrigger } from "@/app-shell/menu";
import { useUsersDirectory } from "@/app-shell/users";
import { getTicketsByTicket } from "@/public";
import { cn } from "@/ui";
import { useGroups } from "../data/groups";
import type { TicketSummary } from "../list/queries";
import { setTicketRead, shareableTicketLink, ticketLink, trashTicket, useTicketChange } from "./actions";
import { NewsletterEntries, type Viewer } from "./newsletter";

export type TicketMenuHandle = Menu.Handle<string>;

export function createTicketMenuHandle(): TicketMenuHandle {
  return Menu.createHandle<string>();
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

/** The one menu of a list, opened by any row's button (or its right mouse button). */
export function TicketMenuHost({ handle, ticketOf, viewer, onReply, onTrashed }: TicketMenuHostProps) {
  return (
    <MenuRoot handle={handle}>
      {({ payload }: { payload: unknown }) => {
        const ticket = typeof payload === "string" ? ticketOf(payload) : undefined;
        return (
          <MenuContent>
            {ticket && <TicketMenu key={ticket.id} ticket={ticket} viewer={viewer} onReply={onReply} onTrashed={onTrashed} />}
          </MenuContent>
        );
      }}
    </MenuRoot>
  );
}

/** A row's menu button: visible while the row is hovered or focused, or its menu is open; it never opens the ticket. */
export const TicketMenuButton = memo(function TicketMenuButton({ handle, id, label }: { handle: TicketMenuHandle; id: string; label: string }) {
  return (
    <Menu.Trigger
      handle={handle}
      payload={id}
      id={ticketMenuTriggerId(id)}
      aria-label={label}
      title={label}
      className={cn(
        // Hidden by a transparent icon rather than by opacity: the button has nothing else to show
        // until it is hovered or focused, and an opacity per row would cost every scrolled frame.
        "inline-flex size-6 items-center justify-center rounded-sm text-transparent outline-none",
        "group-hover/row:text-muted-foreground group-focus-within/row:text-muted-foreground focus-visible:text-muted-foreground data-popup-open:text-muted-foreground",
        "hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50",
      )}
    >
      <MoreHorizontal aria-hidden className="size-4" />
    </Menu.Trigger>
  );
});
