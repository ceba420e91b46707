// System notifications for new or grown notifications while the window is in
// the background (desktop only). Deliveries run one after another.

import type { QueryClient } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { notificationLine, type NotificationItem } from "../notifications/texts";

export interface NotificationsPage {
  items: NotificationItem[];
  next_cursor: string | null;
  until?: string | null;
}

export interface NotifierOptions {
  client: QueryClient;
  userId: string;
  fetchPage: (cursor: string | undefined) => Promise<NotificationsPage>;
  notify: (title: string, body: string) => Promise<void>;
  focused: () => boolean;
  t: TFunction;
}

type Delivered = Readonly<Record<string, number>>;

/** Where the counts already shown live: the query cache, so that they outlive a remount of the shell. */
export function deliveredKey(userId: string) {
  return ["notification-delivered", userId] as const;
}

/** Answers the function that takes the ids of changed notifications. */
export function backgroundNotifier(options: NotifierOptions): (ids: readonly string[]) => Promise<void> {
  const { client, userId, fetchPage, notify, focused, t } = options;
  const key = deliveredKey(userId);
  // Never collected, however long nothing reads it.
  client.setQueryDefaults(key, { gcTime: Infinity, staleTime: Infinity });
  if (client.getQueryData(key) === undefined) client.setQueryData<Delivered>(key, {});

  const deliver = async (changed: readonly string[]) => {
    const wanted = new Set(changed);
    let cursor: string | undefined;
    while (wanted.size > 0) {
      const page = await fetchPage(cursor);
      for (const item of page.items ?? []) {
        if (!wanted.has(item.id)) continue;
        wanted.delete(item.id);
        const shown = client.getQueryData<Delivered>(key) ?? {};
        if (item.read || shown[item.id] === item.count) continue;
        client.setQueryData<Delivered>(key, { ...shown, [item.id]: item.count });
        if (!focused()) await notify(t("notifications.title"), notificationLine(item, t));
      }
      if (!page.next_cursor) break;
      cursor = page.next_cursor;
    }
  };

  let chain: Promise<void> = Promise.resolve();
  return (ids) => {
    chain = chain.then(() => deliver(ids)).catch(() => {});
    return chain;
  };
}
