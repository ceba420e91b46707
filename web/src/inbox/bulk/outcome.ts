// What a bulk answer means for the person: the report's text and kind, the
// request that undoes it, and the error texts the ticket actions share.

import type { TFunction } from "i18next";
import { ApiError } from "@/public";
import type { PickedTicket } from "./selection";

export type BulkAction =
  | "trash"
  | "restore"
  | "purge"
  | "status"
  | "assign"
  | "group"
  | "tag"
  | "untag"
  | "read"
  | "unread"
  | "revert";

export type BulkReason =
  | "forbidden"
  | "in_trash"
  | "invalid"
  | "invalid_transition"
  | "legal_hold"
  | "not_found"
  | "version_conflict";

export interface RevertTicket {
  id: string;
  version: number;
  previous: unknown;
}

/** The body of POST /tickets/bulk: the action, its fields, and the list's filter or the picked tickets. */
export interface BulkRequest {
  action: BulkAction;
  status?: string;
  assignee_id?: string | null;
  group_id?: string | null;
  tag?: string;
  filter?: Record<string, unknown>;
  tickets?: Array<PickedTicket | RevertTicket>;
}

export interface BulkResult {
  id: string;
  outcome: "done" | BulkReason | string;
  version?: number;
  previous?: unknown;
}

export interface BulkAnswer {
  total: number;
  done: number;
  results: BulkResult[];
}

export interface BulkReport {
  kind: "success" | "warning" | "error";
  message: string;
}

/** The reasons of the outcomes that did not change a ticket, in order of first appearance, with their counts. */
export function reasonsOf(results: readonly BulkResult[]): Array<[reason: string, count: number]> {
  const counts = new Map<string, number>();
  for (const result of results) {
    if (result.outcome === "done") continue;
    counts.set(result.outcome, (counts.get(result.outcome) ?? 0) + 1);
  }
  return Array.from(counts);
}

/** The one toast that tells how a bulk action went. */
export function bulkReport(action: BulkAction, answer: BulkAnswer, t: TFunction): BulkReport {
  if (answer.total === 0) return { kind: "error", message: t("bulk.empty") };
  const results = Array.isArray(answer.results) ? answer.results : [];
  if (answer.done === answer.total) return { kind: "success", message: t(`bulk.done.${action}`, { count: answer.done }) };
  const reasons = reasonsOf(results)
    .map(([reason, count]) => t(`bulk.outcome.${reason}`, { count, defaultValue: `${count} ${reason}` }))
    .join(", ");
  const message = t(`bulk.partial.${action}`, { done: answer.done, total: answer.total, reasons });
  return { kind: answer.done === 0 ? "error" : "warning", message };
}

/** The request that undoes a bulk answer, or null when there is none to offer. */
export function undoRequestOf(action: BulkAction, results: readonly BulkResult[]): BulkRequest | null {
  const changed = results.filter((result) => result.outcome === "done");
  if (changed.length === 0 || action === "revert" || action === "purge") return null;
  if (action === "trash" || action === "restore") {
    // A trash or restore bumps each ticket's version: the undo sends the new one where the answer gave it.
    const tickets = changed.map((result) => (typeof result.version === "number" ? { id: result.id, version: result.version } : { id: result.id }));
    return { action: action === "trash" ? "restore" : "trash", tickets };
  }
  if (!changed.every((result) => typeof result.version === "number" && result.previous !== undefined && result.previous !== null)) {
    return null;
  }
  return {
    action: "revert",
    tickets: changed.map((result) => ({ id: result.id, version: result.version as number, previous: result.previous })),
  };
}

/** The error text of a failed change of one ticket. */
export function ticketActionError(error: unknown, t: TFunction): string {
  if (error instanceof ApiError) {
    if (error.code === "ticket_in_trash") return t("trash.ticketInTrash");
    if (error.code === "legal_hold") return t("trash.legalHold");
    if (error.status === 403) return t("toast.forbidden");
    if (error.status === 412 || error.code === "version_conflict") return t("toast.conflict");
    if (error.status === 503 && error.retryAfter !== undefined) return t("toast.retryAfter", { seconds: error.retryAfter });
  }
  return t("trash.actionFailed");
}

/** The error text of a failed bulk request. */
export function bulkError(error: unknown, t: TFunction): string {
  if (error instanceof ApiError) {
    if (error.code === "too_many_tickets") return t("bulk.tooMany");
    if (error.status === 503) {
      return error.retryAfter !== undefined ? t("toast.retryAfter", { seconds: error.retryAfter }) : t("search.unavailable");
    }
  }
  return ticketActionError(error, t);
}

/** The confirmation title's verb of an action. */
export function confirmVerbKey(action: BulkAction, status?: string): string {
  return action === "status" ? `bulk.confirmStatus.${status ?? "open"}` : `bulk.confirmAction.${action}`;
}
