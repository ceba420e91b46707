// The ticket card and the one change mutation of the ticket.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { ApiError, getTickets, getTicketsByTicket, patchTicketsByTicket } from "@/public";
import type { TicketSla } from "@/inbox/ticket/sla-line";

export interface CardMessage {
  id: string;
  direction: "in" | "out";
  from?: string | null;
  from_name?: string | null;
  to?: string[];
  cc?: string[];
  sent_at?: string | null;
  has_attachments?: boolean;
  sender_check?: string;
  body_text?: string;
}

export interface OutboxEntry {
  id: string;
  status: "queued" | "sending" | "sent" | "failed";
  kind: "reply" | "forward" | "autoreply";
  by_rule?: boolean;
  to?: string[];
  last_error?: string | null;
  body_text?: string;
}

export interface CardTicket {
  id: string;
  number: number;
  subject?: string;
  status: string;
  priority: string;
  group_id?: string | null;
  assignee_id?: string | null;
  team_id?: string | null;
  tags?: string[];
  version: number;
  trash?: { deleted_by?: string | null; deleted_at?: string; purge_at?: string } | null;
  newsletter?: string | null;
  imported?: boolean;
  last_from?: string | null;
}

export interface TicketCard {
  ticket: CardTicket;
  messages: CardMessage[];
  permissions: string[];
  outbox?: OutboxEntry[];
  sla?: TicketSla | null;
}

export const OUTBOX_POLL_MS = 3000;

/** Whether any outbox entry is still on its way (the card is then asked again every 3 s). */
export function outboxBusy(card: TicketCard | undefined): boolean {
  return (card?.outbox ?? []).some((entry) => entry.status === "queued" || entry.status === "sending");
}

export function useTicketCard(id: string) {
  return getTicketsByTicket.useQuery<TicketCard>(id, {
    retry: (failures, error) => !(error instanceof ApiError && (error.status === 404 || error.status === 403)) && failures < 2,
    refetchInterval: (query) => (outboxBusy(query.state.data as TicketCard | undefined) ? OUTBOX_POLL_MS : false),
  });
}

export type ChangeBody = Partial<Pick<CardTicket, "status" | "priority" | "group_id" | "assignee_id" | "team_id" | "tags">>;

export type ChangeFailure = "conflict" | "transition" | "forbidden" | "invalid" | "failed";

export function changeFailureOf(error: unknown): ChangeFailure {
  if (error instanceof ApiError) {
    if (error.status === 412) return "conflict";
    if (error.status === 409) return "transition";
    if (error.status === 403) return "forbidden";
    if (error.status === 400 || error.status === 422) return "invalid";
  }
  return "failed";
}

export function changeFailureText(failure: ChangeFailure, t: TFunction): string {
  return t(`ticket.error.${failure}`);
}

const DONE = new Set(["resolved", "closed"]);

/**
 * PATCH /tickets/{ticket} with only the changed member and the version in If-Match. The answer
 * replaces the card's ticket; the lists are asked again; a change that closes the work calls `onDone`.
 * The reader shows the failure itself (an alert), so no toast.
 */
export function useCardChange(card: TicketCard | undefined, onDone?: () => void) {
  const client = useQueryClient();
  return useMutation({
    mutationKey: patchTicketsByTicket.mutationKey,
    meta: { toastHandled: true },
    mutationFn: (change: ChangeBody) => {
      const ticket = card!.ticket;
      return patchTicketsByTicket.fetch<TicketCard | { ticket?: CardTicket }>(ticket.id, change, { headers: { "If-Match": `"${ticket.version}"` } });
    },
    onSuccess: (answer, change) => {
      const ticket = card!.ticket;
      const fresh = (answer as { ticket?: CardTicket } | undefined)?.ticket ?? (answer as unknown as CardTicket);
      if (fresh && typeof fresh === "object" && "id" in fresh) {
        client.setQueryData<TicketCard>(getTicketsByTicket.queryKey(ticket.id), (old) => (old ? { ...old, ticket: fresh } : old));
      }
      void client.invalidateQueries({ queryKey: getTickets.queryKey() });
      if (change.status && DONE.has(change.status) && !DONE.has(ticket.status)) onDone?.();
    },
    onError: (error) => {
      if (changeFailureOf(error) === "conflict") void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(card!.ticket.id) });
    },
  });
}
