// The change feed: asks the server what changed since the last cursor and
// hands the effects on. One run at a time; runs asked for meanwhile fold into
// the running one. Exactly one poll timer is ever pending.

import type { QueryKey } from "@tanstack/react-query";
import {
  getNotifications,
  getNotificationsUnreadCount,
  getTicketGroups,
  getTickets,
  getTicketsByTicket,
  getTicketsByTicketDrafts,
  getTicketsByTicketEvents,
  getTicketsByTicketNotes,
  getWorkspaceItems,
  getWorkspaceItemsByItem,
} from "@/public";
import { ApiError } from "@/public";

export const pollInterval = 15_000;
export const retryDelay = 5_000;
export const reconnectCap = 30_000;
/** The channel's close code for an ended session. */
export const sessionEndedCode = 4001;

export interface Change {
  object_type: string;
  object_id: string;
  op: string;
  ticket_id?: string | null;
}

export interface ChangesAnswer {
  changes: Change[];
  state: string;
  has_more: boolean;
}

export interface FeedChannel {
  /** Opens the channel; answers its closer. */
  open(onMessage: () => void, onClose: (code: number) => void): () => void;
}

export interface ChangeFeedEffects {
  fetchChanges: (cursor: string | undefined) => Promise<ChangesAnswer>;
  invalidate: (keys: QueryKey[]) => void;
  ticketDeleted: (id: string) => void;
  notificationsChanged: (ids: string[]) => void;
  resyncAll: () => void;
  /** The session ended (channel close 4001); the feed has stopped. */
  sessionEnded: () => void;
  /** The server said 401: the session record is to be read again. */
  sessionStale: () => void;
  channel: FeedChannel | null;
}

/** The cached answers one change touches. */
export function keysOfChange(change: Change): QueryKey[] {
  const ticket = change.ticket_id || change.object_id;
  switch (change.object_type) {
    case "notification":
      return [getNotifications.queryKey(), getNotificationsUnreadCount.queryKey()];
    case "ticket":
      return [getTickets.queryKey(), getTicketsByTicket.queryKey(change.object_id), getTicketsByTicketEvents.queryKey(change.object_id)];
    case "ticket_note":
      return [getTicketsByTicketNotes.queryKey(ticket), getTicketsByTicket.queryKey(ticket)];
    case "workspace_item":
      return [getWorkspaceItems.queryKey(), getWorkspaceItemsByItem.queryKey(change.object_id)];
    case "ticket_group":
      return [getTicketGroups.queryKey()];
    case "draft":
      return [getTicketsByTicketDrafts.queryKey(ticket)];
    default:
      return [];
  }
}

/** Every key of the changes once, told apart by its JSON text. */
export function keysOfChanges(changes: readonly Change[]): QueryKey[] {
  const seen = new Map<string, QueryKey>();
  for (const change of changes) {
    for (const key of keysOfChange(change)) {
      const text = JSON.stringify(key);
      if (!seen.has(text)) seen.set(text, key);
    }
  }
  return [...seen.values()];
}

type BatchResult = "done" | "retry" | "resync";

/** Starts the feed; answers stop. */
export function ChangeFeed(effects: ChangeFeedEffects): () => void {
  let cursor: string | undefined;
  let stopped = false;
  let running = false;
  let again = false;
  let connected = false;
  let attempts = 0;
  let pollTimer: ReturnType<typeof setTimeout> | undefined;
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  let closer: (() => void) | undefined;

  const cancelPoll = () => {
    if (pollTimer !== undefined) clearTimeout(pollTimer);
    pollTimer = undefined;
  };

  const schedule = (delay: number) => {
    if (stopped) return;
    cancelPoll();
    pollTimer = setTimeout(() => {
      pollTimer = undefined;
      void run();
    }, delay);
  };

  const drain = async () => {
    let more: boolean;
    do {
      const hadCursor = cursor !== undefined;
      const answer = await effects.fetchChanges(cursor);
      if (stopped) return;
      const changes = Array.isArray(answer.changes) ? answer.changes : [];
      const keys = keysOfChanges(changes);
      if (keys.length > 0) effects.invalidate(keys);
      for (const change of changes) {
        if (change.object_type === "ticket" && change.op === "delete") effects.ticketDeleted(change.object_id);
      }
      if (hadCursor) {
        const ids = changes
          .filter((change) => change.object_type === "notification" && change.op !== "delete")
          .map((change) => change.object_id);
        if (ids.length > 0) effects.notificationsChanged(ids);
      }
      cursor = answer.state;
      more = answer.has_more === true;
    } while (more && !stopped);
  };

  const batch = async (): Promise<BatchResult> => {
    try {
      do {
        again = false;
        await drain();
      } while (again && !stopped);
      if (!connected) schedule(pollInterval);
      return "done";
    } catch (error) {
      if (stopped) return "done";
      if (error instanceof ApiError && error.status === 410) {
        cursor = undefined;
        effects.resyncAll();
        return "resync";
      }
      if (error instanceof ApiError && error.status === 401) effects.sessionStale();
      schedule(retryDelay);
      return "retry";
    }
  };

  const run = async () => {
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      while ((await batch()) === "resync" && !stopped);
    } finally {
      running = false;
    }
  };

  const stop = () => {
    stopped = true;
    cancelPoll();
    if (reconnectTimer !== undefined) clearTimeout(reconnectTimer);
    reconnectTimer = undefined;
    const close = closer;
    closer = undefined;
    close?.();
  };

  const open = () => {
    reconnectTimer = undefined;
    if (stopped || !effects.channel) return;
    closer = effects.channel.open(
      () => {
        if (stopped) return;
        connected = true;
        attempts = 0;
        cancelPoll();
        void run();
      },
      (code) => {
        if (stopped) return;
        connected = false;
        closer = undefined;
        if (code === sessionEndedCode) {
          stop();
          effects.sessionEnded();
          return;
        }
        schedule(pollInterval);
        attempts += 1;
        reconnectTimer = setTimeout(open, Math.min(1000 * 2 ** attempts, reconnectCap));
      },
    );
  };

  void run();
  open();
  return stop;
}
