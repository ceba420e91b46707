// The query client: defaults for every query, and the application-wide
// reaction to failed requests (the 401 rule, error toasts, trashed tickets).

import { MutationCache, QueryCache, QueryClient, type QueryKey } from "@tanstack/react-query";
import { toast } from "@/app-shell/toast";
import { i18n } from "@/i18n";
import { ApiError, getAuthSession } from "@/public";

declare module "@tanstack/react-query" {
  interface Register {
    /** `toastHandled`: the screen shows this request's failure itself. */
    queryMeta: Record<string, unknown> & { toastHandled?: boolean };
    mutationMeta: Record<string, unknown> & { toastHandled?: boolean };
  }
}

export const sessionKey: QueryKey = getAuthSession.queryKey();

/** The longest delay a browser timer takes (2^31 - 1 ms); a longer one would fire at once. */
export const maxTimerDelay = 2_147_483_647;

/** Retries made so far (counted from 0) below which a failed query is tried again. */
const maxRetries = 2;

/** No retry after a 401; otherwise at most two retries (three attempts). */
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (error instanceof ApiError && error.status === 401) return false;
  return failureCount < maxRetries;
}

/** The server's Retry-After when it gave one (capped to what a timer can wait), else 1, 2, 4… seconds up to 10. */
export function retryDelay(failureCount: number, error: unknown): number {
  if (error instanceof ApiError && error.retryAfter !== undefined) {
    return Math.min(error.retryAfter * 1000, maxTimerDelay);
  }
  return Math.min(1000 * 2 ** failureCount, 10_000);
}

export interface RequestToast {
  kind: "error" | "warning";
  text: string;
  id: string;
}

export interface RequestToastContext {
  /** The failure is a data-changing request's: nothing retries it. */
  mutation?: boolean;
}

/** The toast for a failed request, or nothing for failures that need none (or that the shell reports). */
export function requestToast(failure: unknown, context: RequestToastContext = {}): RequestToast | undefined {
  if (!(failure instanceof ApiError)) {
    if (failure instanceof TypeError) return { kind: "error", text: i18n.t("toast.networkError"), id: "request:network" };
    return undefined;
  }
  if (failure.code === "ticket_in_trash") {
    return { kind: "error", text: i18n.t("trash.ticketInTrash"), id: "request:ticket-in-trash" };
  }
  if (failure.status === 403) return { kind: "error", text: i18n.t("toast.forbidden"), id: "request:forbidden" };
  if (failure.status === 412 || failure.code === "version_conflict") {
    return { kind: "error", text: i18n.t("toast.conflict"), id: "request:conflict" };
  }
  // Only queries are retried: a failed mutation gets the plain server error instead of a promise.
  if (failure.status === 503 && failure.retryAfter !== undefined && !context.mutation) {
    return {
      kind: "warning",
      text: i18n.t("toast.retryAfter", { seconds: failure.retryAfter }),
      id: "request:server-busy",
    };
  }
  if (failure.status >= 500) return { kind: "error", text: i18n.t("toast.serverError"), id: "request:server-error" };
  return undefined;
}

/** Shows the application-wide toast for a failed request, for screens that handle only some failures themselves. */
export function showRequestToast(failure: unknown, context: RequestToastContext): void {
  const shown = requestToast(failure, context);
  if (shown) toast[shown.kind](shown.text, { id: shown.id });
}

function isUnauthorized(failure: unknown): boolean {
  return failure instanceof ApiError && failure.status === 401;
}

function isTicketInTrash(failure: unknown): boolean {
  return failure instanceof ApiError && failure.code === "ticket_in_trash";
}

export function createQueryClient(): QueryClient {
  const markSessionStale = () => void client.invalidateQueries({ queryKey: sessionKey, exact: true });
  const markTicketListsStale = (failure: unknown) => {
    if (isTicketInTrash(failure)) void client.invalidateQueries({ queryKey: ["/tickets"] });
  };

  const client: QueryClient = new QueryClient({
    queryCache: new QueryCache({
      onError: (failure, query) => {
        if (isUnauthorized(failure) && query.queryKey[0] !== sessionKey[0]) markSessionStale();
        // A query that shows its failure itself is spared only the toast.
        if (query.meta?.toastHandled !== true) showRequestToast(failure, {});
        markTicketListsStale(failure);
      },
    }),
    mutationCache: new MutationCache({
      onError: (failure, _variables, _context, mutation) => {
        if (isUnauthorized(failure)) markSessionStale();
        if (mutation.meta?.toastHandled === true) return;
        showRequestToast(failure, { mutation: true });
        markTicketListsStale(failure);
      },
    }),
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        retry: shouldRetry,
        retryDelay,
        refetchOnWindowFocus: false,
      },
    },
  });
  return client;
}
