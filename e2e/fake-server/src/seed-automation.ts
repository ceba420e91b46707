// Seeded records of the automation settings: mail rules, their journal, webhooks and their deliveries.
import type { TicketGroup, User } from "./data.js";
import { Rng, iso } from "./util.js";

export interface RuleRecord {
  id: string;
  version: number;
  name: string;
  trigger: string;
  conditions: unknown;
  actions: Record<string, unknown>[];
  enabled: boolean;
  stop_processing: boolean;
}

export interface RuleRun {
  id: string;
  rule_id: string;
  at: string;
  dry_run: boolean;
  ticket_id: string | null;
  actions: { type: string; outcome: string; reason: string | null }[];
}

export interface WebhookRecord {
  id: string;
  version: number;
  name: string;
  url: string;
  enabled: boolean;
  disabled_reason: string | null;
  failures: number;
  secret: string;
}

export interface DeliveryRecord {
  id: string;
  webhook_id: string;
  created_at: string;
  status: "queued" | "sending" | "delivered" | "failed";
  response_code: number | null;
  last_error: string | null;
  attempts: number;
}

/** The names the seeded records go by, for tests. */
export const SEED_AUTOMATION = {
  rules: { returns: "Returns to Support", vip: "VIP senders", complex: "Nested conditions", night: "Night auto-reply" },
  webhooks: { orders: "Order system", crm: "Old CRM" },
} as const;

/** The collections of the automation settings, keyed as the store's `collection` names them. */
export function seedAutomation(now: number, users: readonly User[], groups: readonly TicketGroup[]): [string, unknown[]][] {
  const rng = new Rng(4711);
  const group = (name: string) => groups.find((g) => g.name === name)?.id ?? groups[0]!.id;
  const admin = users.find((u) => u.role === "admin") ?? users[0]!;
  const orders: WebhookRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.webhooks.orders,
    url: "https://hooks.example.com/corvane/orders",
    enabled: true,
    disabled_reason: null,
    failures: 2,
    secret: "whsec_seeded_orders",
  };
  const crm: WebhookRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.webhooks.crm,
    url: "https://crm.example.net/hook",
    enabled: false,
    disabled_reason: "failing",
    failures: 40,
    secret: "whsec_seeded_crm",
  };
  const deliveries: DeliveryRecord[] = [
    { id: rng.uuid(), webhook_id: orders.id, created_at: iso(now - 60_000), status: "delivered", response_code: 200, last_error: null, attempts: 1 },
    { id: rng.uuid(), webhook_id: orders.id, created_at: iso(now - 3_600_000), status: "failed", response_code: 500, last_error: "http_status", attempts: 5 },
    { id: rng.uuid(), webhook_id: crm.id, created_at: iso(now - 90_000_000), status: "queued", response_code: null, last_error: "timeout", attempts: 12 },
  ];
  const returns: RuleRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.rules.returns,
    trigger: "opened",
    conditions: { all: [{ field: "subject", op: "contains", value: "return" }] },
    actions: [
      { type: "group", group: group("Returns") },
      { type: "tag", tag: "return" },
    ],
    enabled: true,
    stop_processing: false,
  };
  const vip: RuleRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.rules.vip,
    trigger: "opened",
    conditions: { field: "from_domain", op: "ends_with", value: "vip.example.com" },
    actions: [
      { type: "priority", priority: "urgent" },
      { type: "assign", user: admin.id },
    ],
    enabled: true,
    stop_processing: true,
  };
  const complex: RuleRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.rules.complex,
    trigger: "reply",
    conditions: {
      all: [
        { any: [{ field: "subject", op: "contains", value: "invoice" }, { field: "body", op: "contains", value: "invoice" }] },
        { field: "header", op: "is", name: "X-Priority", value: "1" },
      ],
    },
    actions: [{ type: "webhook", webhook: orders.id }],
    enabled: false,
    stop_processing: false,
  };
  const night: RuleRecord = {
    id: rng.uuid(),
    version: 1,
    name: SEED_AUTOMATION.rules.night,
    trigger: "opened",
    conditions: { any: [{ field: "time", op: "between", value: { from: "22:00", to: "06:00" } }, { field: "weekday", op: "one_of", value: ["sat", "sun"] }] },
    actions: [{ type: "autoreply", body: "Thank you for your message. We answer during our opening hours, Monday to Friday." }],
    enabled: false,
    stop_processing: false,
  };
  const runs: RuleRun[] = [0, 1, 2].map((n) => ({
    id: rng.uuid(),
    rule_id: returns.id,
    at: iso(now - (n + 1) * 7_200_000),
    dry_run: false,
    ticket_id: null,
    actions: [
      { type: "group", outcome: "done", reason: null },
      { type: "tag", outcome: n === 2 ? "skipped" : "done", reason: n === 2 ? "target_gone" : null },
    ],
  }));
  return [
    ["rules", [returns, vip, complex, night]],
    ["rule_runs", runs],
    ["webhooks", [orders, crm]],
    ["webhook_deliveries", deliveries],
  ];
}
