// Changes of one ticket from its row or the reader: PATCH with If-Match, the
// trash and its undo, the read state, and the ticket's link.

import { useMutation, useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { markOwnDeletion } from "@/app-shell/ticket-deleted";
import { toast } from "@/app-shell/toast";
import { deleteTicketsByTicket, deleteTicketsByTicketRead, getTickets, patchTicketsByTicket, postTicketsByTicketRestore, putTicketsByTicketRead } from "@/public";
import { undoShortcutLabel } from "@/ui";
import { dropAndRefresh, refreshTicket, setUnreadInLists } from "../bulk/cache";
import { ticketActionError } from "../bulk/outcome";
import { mutateOnce } from "../bulk/run";

/** The If-Match header of a version. */
export function ifMatch(version: number | undefined): RequestInit | undefined {
  return version === undefined ? undefined : { headers: { "If-Match": `"${version}"` } };
}

export interface TicketRef {
  id: string;
  version?: number;
}

export interface TicketChange {
  status?: string;
  priority?: string;
  assignee_id?: string | null;
  group_id?: string | null;
}

/**
 * PATCH /tickets/{ticket} with the version seen; afterwards, whatever the
 * answer, the lists and the ticket are asked again. A failure shows the
 * ticket action's error text.
 */
export function useTicketChange(ticket: TicketRef) {
  const client = useQueryClient();
  const { t } = useTranslation();
  return useMutation({
    mutationKey: patchTicketsByTicket.mutationKey,
    mutationFn: (change: TicketChange) => patchTicketsByTicket.fetch(ticket.id, change, ifMatch(ticket.version)),
    meta: { toastHandled: true },
    onError: (error) => {
      toast.error(ticketActionError(error, t), { id: `ticket-change:${ticket.id}` });
    },
    onSettled: () => refreshTicket(client, ticket.id),
  });
}

interface TrashAnswer {
  version?: number;
}

/** Moves one ticket to the trash with the undo in its toast. */
export async function trashTicket(client: QueryClient, ticket: TicketRef, t: TFunction, onTrashed?: (id: string) => void): Promise<void> {
  const id = `ticket-trash:${ticket.id}`;
  toast.loading(t("trash.deleting"), { id });
  let answer: TrashAnswer | undefined;
  try {
    answer = await mutateOnce(client, () => deleteTicketsByTicket.fetch<TrashAnswer>(ticket.id, ifMatch(ticket.version)));
  } catch (error) {
    toast.error(ticketActionError(error, t), { id });
    refreshTicket(client, ticket.id);
    return;
  }
  markOwnDeletion(ticket.id);
  onTrashed?.(ticket.id);
  // The undo must carry the version the trash gave the ticket, not the one the list showed.
  const version = typeof answer?.version === "number" ? answer.version : undefined;
  toast.success(t("trash.deletedToast"), {
    id,
    action: { label: t("trash.undo"), shortcut: undoShortcutLabel(), run: () => restoreTicket(client, { id: ticket.id, version }, t) },
  });
  dropAndRefresh(client, ticket.id, "inbox");
}

export async function restoreTicket(client: QueryClient, ticket: TicketRef, t: TFunction): Promise<void> {
  const id = `ticket-restore:${ticket.id}`;
  toast.loading(t("trash.restoring"), { id });
  try {
    await mutateOnce(client, () => postTicketsByTicketRestore.fetch(ticket.id, ifMatch(ticket.version)));
  } catch (error) {
    toast.error(ticketActionError(error, t), { id });
    refreshTicket(client, ticket.id);
    return;
  }
  toast.success(t("trash.restoredToast"), { id });
  dropAndRefresh(client, ticket.id, "trash");
}

/** Flips the row at once, then tells the server; a failure brings the lists back to the server's truth. */
export async function setTicketRead(client: QueryClient, id: string, read: boolean): Promise<void> {
  setUnreadInLists(client, id, !read);
  try {
    await mutateOnce(client, () => (read ? putTicketsByTicketRead.fetch(id) : deleteTicketsByTicketRead.fetch(id)));
  } catch {
    void client.invalidateQueries({ queryKey: getTickets.queryKey() });
  }
}

/** Marks a ticket read each time it is enabled for an id other than the last one it marked. */
export function useMarkReadOnOpen(id: string | undefined, enabled: boolean): void {
  const client = useQueryClient();
  const marked = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (!enabled || id === undefined || marked.current === id) return;
    marked.current = id;
    void setTicketRead(client, id, true);
  }, [client, id, enabled]);
}

/** The address of a ticket: the origin followed by "/?view=all&ticket=" and the encoded id. */
export function ticketLink(id: string, origin: string = globalThis.location?.origin ?? ""): string {
  return `${origin}/?view=all&ticket=${encodeURIComponent(id)}`;
}

/**
 * The link to share. On the desktop the page's own origin is the embedded
 * scheme, which means nothing to a colleague: the link names the server the
 * person signed in to instead.
 */
export async function shareableTicketLink(id: string): Promise<string | null> {
  if (platform.kind !== "desktop") return ticketLink(id);
  const server = await platform.browserSignIn?.storedServer().catch(() => null);
  if (!server) return null;
  return ticketLink(id, server.replace(/\/+$/, ""));
}
