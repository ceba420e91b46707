// The words of one notification, shared by the panel and the system notifications.

import type { TFunction } from "i18next";

export interface NotificationItem {
  id: string;
  type: string;
  count: number;
  read: boolean;
  ticket_id?: string | null;
  ticket_number?: number | null;
  object_type?: string | null;
  object_id?: string | null;
  actor?: { type: string; id?: string | null } | null;
  updated_at: string;
}

const knownTypes: ReadonlySet<string> = new Set([
  "mention", "assigned", "sla_warning", "sla_breached", "mailbox_degraded", "webhook_disabled", "legal_check_ready",
]);

/** The type's text with its count. */
export function notificationTypeText(item: Pick<NotificationItem, "type" | "count">, t: TFunction): string {
  const type = knownTypes.has(item.type) ? item.type : "unknown";
  return t(`notifications.type.${type}`, { count: item.count });
}

/** The type text, then " · №" and the ticket number when there is one. */
export function notificationLine(item: NotificationItem, t: TFunction): string {
  const text = notificationTypeText(item, t);
  return item.ticket_number != null ? `${text} · №${item.ticket_number}` : text;
}

/** The badge's text: the count, "99+" above 99. */
export function badgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}
