// Webhooks as the server sends them, the body of a save and the texts of the delivery log.

import { ApiError } from "@/public";

export interface Webhook {
  id: string;
  version: number;
  name: string;
  url: string;
  enabled: boolean;
  disabled_reason?: string | null;
  failures?: number;
}

export interface Delivery {
  id: string;
  created_at: string;
  status: string;
  response_code: number | null;
  last_error: string | null;
  attempts: number;
}

export interface WebhookBody {
  name: string;
  url: string;
  enabled: boolean;
}

export function webhookBody(name: string, url: string, enabled: boolean): WebhookBody {
  return { name: name.trim(), url: url.trim(), enabled };
}

/** The If-Match of a webhook's version. */
export function ifMatch(version: number): RequestInit {
  return { headers: { "If-Match": `"${version}"` } };
}

/** The text key of a failed save, secret replacement or delete. */
export function webhookErrorKey(failure: unknown): string {
  if (failure instanceof ApiError) {
    if (failure.code === "webhook_url_refused") return "webhooks.urlRefused";
    if (failure.code === "version_conflict" || failure.status === 412) return "webhooks.stale";
  }
  return "webhooks.failed";
}

const statuses = ["queued", "sending", "delivered", "failed"];
const errors = ["http_status", "timeout", "unreachable", "address_refused"];

type Translate = (key: string, args?: Record<string, unknown>) => string;

/** The parts of one delivery's line: time, status, HTTP code, error (shown in red) and attempts. */
export function deliveryParts(delivery: Delivery, t: Translate, language: string) {
  const date = new Date(delivery.created_at);
  return {
    time: Number.isNaN(date.getTime()) ? "" : date.toLocaleString(language),
    status: statuses.includes(delivery.status) ? t(`webhooks.status.${delivery.status}`) : delivery.status,
    code: typeof delivery.response_code === "number" ? `HTTP ${delivery.response_code}` : undefined,
    error: delivery.last_error && errors.includes(delivery.last_error) ? t(`webhooks.error.${delivery.last_error}`) : undefined,
    attempts: t("webhooks.attempts", { count: delivery.attempts }),
  };
}
