// Runs the change feed while the application shell is mounted.

import { useQueryClient, type InfiniteData, type QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { apiPath, platform } from "@/api";
import { announceTicketDeletion } from "@/app-shell/ticket-deleted";
import { i18n } from "@/i18n";
import { getChanges, getNotifications } from "@/public";
import { ChangeFeed, type ChangesAnswer, type FeedChannel } from "./change-feed";
import { backgroundNotifier, type NotificationsPage } from "./notifier";

interface ItemsAnswer {
  items?: Array<{ id: string }>;
}

function withoutTicket(data: unknown, id: string): unknown {
  if (data === null || typeof data !== "object") return data;
  const pages = (data as InfiniteData<ItemsAnswer>).pages;
  if (Array.isArray(pages)) {
    let changed = false;
    const next = pages.map((page) => {
      if (!Array.isArray(page?.items) || !page.items.some((item) => item.id === id)) return page;
      changed = true;
      return { ...page, items: page.items.filter((item) => item.id !== id) };
    });
    return changed ? { ...(data as InfiniteData<ItemsAnswer>), pages: next } : data;
  }
  const items = (data as ItemsAnswer).items;
  if (Array.isArray(items) && items.some((item) => item.id === id)) {
    return { ...(data as ItemsAnswer), items: items.filter((item) => item.id !== id) };
  }
  return data;
}

/** Removes the ticket from every cached answer under ["/tickets"], then announces its deletion. */
export function removeDeletedTicket(client: QueryClient, id: string): void {
  client.setQueriesData({ queryKey: ["/tickets"] }, (data: unknown) => withoutTicket(data, id));
  announceTicketDeletion(id);
}

export function useChangeFeed(userId: string): void {
  const client = useQueryClient();
  useEffect(() => {
    let mounted = true;
    const events = platform.events;
    const channel: FeedChannel | null = events
      ? { open: (onMessage, onClose) => events.open(apiPath("/events"), () => onMessage(), onClose) }
      : null;
    const notifyChanged = platform.backgroundNotifications
      ? backgroundNotifier({
          client,
          userId,
          fetchPage: (cursor) =>
            getNotifications.fetch<NotificationsPage>({ unread: true, limit: 100, ...(cursor ? { cursor } : {}) }),
          notify: (title, body) => platform.notify(title, body),
          focused: () => !mounted || (document.visibilityState === "visible" && document.hasFocus()),
          t: i18n.t.bind(i18n),
        })
      : null;
    const stop = ChangeFeed({
      fetchChanges: (cursor) => getChanges.fetch<ChangesAnswer>(cursor === undefined ? undefined : { since: cursor }),
      invalidate: (keys) => {
        for (const queryKey of keys) void client.invalidateQueries({ queryKey });
      },
      ticketDeleted: (id) => removeDeletedTicket(client, id),
      notificationsChanged: (ids) => void notifyChanged?.(ids),
      resyncAll: () => void client.invalidateQueries(),
      sessionEnded: () => void client.invalidateQueries({ queryKey: ["/auth/session"] }),
      sessionStale: () => void client.invalidateQueries({ queryKey: ["/auth/session"] }),
      channel,
    });
    return () => {
      mounted = false;
      stop();
    };
  }, [client, userId]);
}
