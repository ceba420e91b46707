// Running a bulk request: POST /tickets/bulk, its effects on the cache, the
// report toast and its undo. The undo outlives the toolbar that started it,
// so the requests run as mutations of the client rather than of a component
// (they still count as pending changes for the desktop's update hand-off).

import { MutationObserver, type QueryClient, type QueryKey } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { markOwnDeletion } from "@/app-shell/ticket-deleted";
import { toast } from "@/app-shell/toast";
import { postTicketsBulk } from "@/public";
import { undoShortcutLabel } from "@/ui";
import { dropFromList, dropFromLists, refreshTickets } from "./cache";
import { bulkError, bulkReport, undoRequestOf, type BulkAnswer, type BulkRequest } from "./outcome";

/** Sends one request as a mutation of the client, showing no toast of the application's own. */
export function mutateOnce<T>(client: QueryClient, send: () => Promise<T>): Promise<T> {
  const observer = new MutationObserver<T, Error, void>(client, {
    mutationFn: send,
    meta: { toastHandled: true },
    gcTime: 0,
  });
  return observer.mutate();
}

export function sendBulk(client: QueryClient, request: BulkRequest): Promise<BulkAnswer> {
  return mutateOnce(client, () => postTicketsBulk.fetch<BulkAnswer>(request));
}

export interface BulkContext {
  /** The key of the current list's pages and its parameters (for the status rule). */
  listKey?: QueryKey;
  listParams?: Readonly<Record<string, unknown>>;
  /** The ticket open in the reader, and what to do when it was trashed. */
  openId?: string;
  onTrashed?: (id: string) => void;
}

const withTags = new Set(["tag", "untag", "revert"]);

/** The cache effects of an answer: changed tickets leave the lists of the other kind, then everything is asked again. */
export function applyBulkEffects(client: QueryClient, request: BulkRequest, answer: BulkAnswer, context: BulkContext): void {
  const results = Array.isArray(answer.results) ? answer.results : [];
  const done = results.filter((result) => result.outcome === "done").map((result) => result.id);
  const { action } = request;
  if (action === "trash") dropFromLists(client, done, "inbox");
  if (action === "restore" || action === "purge") dropFromLists(client, done, "trash");
  if (action === "trash" || action === "purge") {
    for (const id of done) markOwnDeletion(id);
    if (context.openId !== undefined && done.includes(context.openId)) context.onTrashed?.(context.openId);
  }
  if (action === "status" && context.listKey && typeof context.listParams?.status === "string" && context.listParams.status !== request.status) {
    dropFromList(client, context.listKey, done);
  }
  refreshTickets(client, results.map((result) => result.id), withTags.has(action));
}

/** Shows the report of an answer, with its undo when there is one. */
export function reportBulk(client: QueryClient, request: BulkRequest, answer: BulkAnswer, t: TFunction, context: BulkContext): void {
  const report = bulkReport(request.action, answer, t);
  if (report.kind === "error") {
    toast.error(report.message);
    return;
  }
  const undo = undoRequestOf(request.action, Array.isArray(answer.results) ? answer.results : []);
  const action = undo
    ? { label: t("trash.undo"), shortcut: undoShortcutLabel(), run: () => runUndo(client, undo, t, context) }
    : undefined;
  toast[report.kind](report.message, action ? { action } : {});
}

async function runUndo(client: QueryClient, request: BulkRequest, t: TFunction, context: BulkContext): Promise<void> {
  try {
    const answer = await sendBulk(client, request);
    if (request.action === "revert") {
      const results = Array.isArray(answer.results) ? answer.results : [];
      refreshTickets(client, results.map((result) => result.id), true);
    } else applyBulkEffects(client, request, answer, { ...context, onTrashed: undefined });
    reportBulk(client, request, answer, t, context);
  } catch (error) {
    toast.error(bulkError(error, t));
  }
}

/** Sends a bulk request and handles its answer; resolves with the answer, or null after a failure was shown. */
export async function runBulk(client: QueryClient, request: BulkRequest, t: TFunction, context: BulkContext): Promise<BulkAnswer | null> {
  try {
    const answer = await sendBulk(client, request);
    applyBulkEffects(client, request, answer, context);
    reportBulk(client, request, answer, t, context);
    return answer;
  } catch (error) {
    toast.error(bulkError(error, t));
    return null;
  }
}
