// The automation settings: mail rules (order, dry runs, journal) and webhooks (secrets, delivery log).
//
// Agreed with the web interface: a rule_invalid detail names the part at fault with indices from 0, as
// in the body sent ("conditions.all[1].value", "actions[0].to"); a forward address is one local part,
// "@" and a domain with a dot whose last label (the text after the last dot) is not empty.
import { type App, type Ctx, me } from "../context.js";
import type { Message, User } from "../data.js";
import { checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { DeliveryRecord, RuleRecord, RuleRun, WebhookRecord } from "../seed-automation.js";
import type { ServerState } from "../state.js";
import { randomToken } from "../util.js";

const MAX_ENABLED = 200;
const MAX_ACTIONS = 20;
const FLAGS = new Set(["has_attachment", "newsletter"]);
const CHOICES: Record<string, string[]> = {
  spf: ["pass", "fail", "softfail", "neutral", "none", "temperror", "permerror", "unchecked"],
  dkim: ["pass", "fail", "neutral", "none", "temperror", "permerror", "unchecked"],
  dmarc: ["pass", "fail", "none", "temperror", "permerror", "unchecked"],
  status: ["new", "open", "pending", "resolved", "closed"],
  weekday: ["mon", "tue", "wed", "thu", "fri", "sat", "sun"],
};
const TEXT_FIELDS = new Set([
  "from", "from_domain", "recipient", "mailbox", "subject", "body", "attachment_name", "tag", "contact", "company", "header",
]);
const TEXT_OPS = new Set(["contains", "is", "starts_with", "ends_with", "one_of", "matches"]);
const VALUE_FIELD: Record<string, string | null> = {
  assign: "user", group: "group", status: "status", priority: "priority", tag: "tag", untag: "tag", autoreply: "body",
  forward: "to", webhook: "webhook", template: "template", sla: "policy", reject: null, notify: "to",
};
const OPENED_ONLY = new Set(["sla", "reject"]);
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

const mayEdit = (user: User) => user.role === "admin";

function invalid(c: Ctx, detail: string): Response {
  return problem(c, 422, "rule_invalid", "Unprocessable Content", detail);
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** Where a test is wrong ("value", "op", …), or null when it is a valid test. */
function testFault(test: unknown): string | null {
  if (!isRecord(test)) return "";
  const { field, op, value } = test;
  if (typeof field !== "string") return ".field";
  if (FLAGS.has(field)) return op === "is" && typeof value === "boolean" ? null : ".value";
  if (field === "time") {
    if (op !== "between") return ".op";
    if (!isRecord(value) || typeof value.from !== "string" || typeof value.to !== "string") return ".value";
    if (!TIME.test(value.from) || !TIME.test(value.to) || value.from === value.to) return ".value";
    return null;
  }
  const choices = CHOICES[field];
  if (!choices && !TEXT_FIELDS.has(field)) return ".field";
  if (typeof op !== "string" || !TEXT_OPS.has(op) || (choices && op !== "is" && op !== "one_of")) return ".op";
  if (field === "header" && (typeof test.name !== "string" || !/^[!-9;-~]{1,100}$/.test(test.name))) return ".name";
  if (op === "one_of") {
    if (!Array.isArray(value) || value.length === 0 || !value.every((x) => typeof x === "string" && x.trim() !== "")) return ".value";
    if (choices && !value.every((x) => choices.includes(x as string))) return ".value";
    return null;
  }
  if (typeof value !== "string" || value.trim() === "") return ".value";
  if (choices && !choices.includes(value)) return ".value";
  return null;
}

/** The first fault of a list of tests and nested all/any groups, named by its path, or null. */
function groupFault(tests: unknown[], path: string): string | null {
  for (const [index, test] of tests.entries()) {
    const at = `${path}[${index}]`;
    if (isRecord(test) && Object.keys(test).length === 1 && (Array.isArray(test.all) || Array.isArray(test.any))) {
      const key = Array.isArray(test.all) ? "all" : "any";
      const inner = groupFault(test[key] as unknown[], `${at}.${key}`);
      if (inner !== null) return inner;
      continue;
    }
    const fault = testFault(test);
    if (fault !== null) return `${at}${fault}`;
  }
  return null;
}

export function isForwardAddress(text: string): boolean {
  const address = text.trim();
  const at = address.indexOf("@");
  if (at <= 0 || at !== address.lastIndexOf("@")) return false;
  const local = address.slice(0, at);
  const domain = address.slice(at + 1);
  const bad = /[\s@<>(),;:"\\[\]]/u;
  if (bad.test(local) || bad.test(domain)) return false;
  const dot = domain.lastIndexOf(".");
  return dot > 0 && dot < domain.length - 1;
}

type RuleBody = Omit<RuleRecord, "id" | "version">;

/** The rule body, or the detail of its first fault. */
function readRule(body: Record<string, unknown> | null): RuleBody | string {
  if (!body) return "body";
  const name = typeof body.name === "string" ? body.name.trim() : "";
  if (name === "" || Array.from(name).length > 200) return "name";
  const trigger = body.trigger;
  if (trigger !== "opened" && trigger !== "reply") return "trigger";
  const conditions = body.conditions;
  if (!isRecord(conditions)) return "conditions";
  const keys = Object.keys(conditions);
  if (keys.length !== 1 || (keys[0] !== "all" && keys[0] !== "any")) return "conditions";
  const mode = keys[0];
  const tests = conditions[mode];
  if (!Array.isArray(tests) || tests.length === 0) return `conditions.${mode}`;
  const fault = groupFault(tests, `conditions.${mode}`);
  if (fault !== null) return fault;
  const actions = body.actions;
  if (!Array.isArray(actions) || actions.length === 0 || actions.length > MAX_ACTIONS) return "actions";
  for (const [index, action] of actions.entries()) {
    if (!isRecord(action) || typeof action.type !== "string" || !(action.type in VALUE_FIELD)) return `actions[${index}].type`;
    if (action.type === "notify" || (trigger === "reply" && OPENED_ONLY.has(action.type))) return `actions[${index}].type`;
    const field = VALUE_FIELD[action.type];
    if (field === null) continue;
    const value = action[field];
    if (typeof value !== "string" || value.trim() === "") return `actions[${index}].${field}`;
    if (action.type === "forward" && !isForwardAddress(value)) return `actions[${index}].to`;
    if ((action.type === "tag" || action.type === "untag") && Array.from(value).length > 50) return `actions[${index}].tag`;
  }
  if (typeof body.enabled !== "boolean") return "enabled";
  if (typeof body.stop_processing !== "boolean") return "stop_processing";
  return {
    name,
    trigger,
    conditions,
    actions: actions as Record<string, unknown>[],
    enabled: body.enabled,
    stop_processing: body.stop_processing,
  };
}

// --- evaluation for dry runs ------------------------------------------------------------------------

interface Subject {
  message: Message;
  state: ServerState;
}

function textsOf(field: string, { message, state }: Subject, name: unknown): string[] {
  const ticket = state.data.tickets.find((t) => t.id === message.ticket_id);
  switch (field) {
    case "from":
      return [message.from];
    case "from_domain":
      return [message.from.split("@")[1] ?? ""];
    case "recipient":
      return message.to;
    case "mailbox":
      return state.data.mailAccounts.filter((a) => a.id === ticket?.mail_account_id).map((a) => a.address);
    case "subject":
      return [message.subject];
    case "body":
      return [message.text];
    case "attachment_name":
      return message.attachments.map((a) => a.name);
    case "tag":
      return ticket?.tags ?? [];
    case "contact":
      return [message.from_name ?? ""];
    case "status":
      return ticket ? [ticket.status] : [];
    case "header":
      return typeof name === "string" && name.toLowerCase() === "subject" ? [message.subject] : [];
    case "spf":
    case "dkim":
    case "dmarc":
      return ["pass"];
    default:
      return [];
  }
}

function textMatches(op: string, value: unknown, text: string): boolean {
  const t = text.toLowerCase();
  if (op === "one_of") return Array.isArray(value) && value.some((v) => String(v).toLowerCase() === t);
  const v = String(value).toLowerCase();
  if (op === "contains") return t.includes(v);
  if (op === "is") return t === v;
  if (op === "starts_with") return t.startsWith(v);
  if (op === "ends_with") return t.endsWith(v);
  if (op === "matches") {
    try {
      return new RegExp(String(value), "i").test(text);
    } catch {
      return false;
    }
  }
  return false;
}

function holds(conditions: unknown, subject: Subject): boolean {
  if (!isRecord(conditions)) return false;
  if (Array.isArray(conditions.all)) return conditions.all.every((c) => holds(c, subject));
  if (Array.isArray(conditions.any)) return conditions.any.some((c) => holds(c, subject));
  const { field, op, value } = conditions;
  const sent = new Date(subject.message.sent_at);
  if (field === "has_attachment") return (subject.message.attachments.length > 0) === value;
  if (field === "newsletter") {
    const ticket = subject.state.data.tickets.find((t) => t.id === subject.message.ticket_id);
    return (ticket?.newsletter != null) === value;
  }
  if (field === "time" && isRecord(value)) {
    const hm = sent.toISOString().slice(11, 16);
    const from = String(value.from);
    const to = String(value.to);
    return from < to ? hm >= from && hm < to : hm >= from || hm < to;
  }
  if (field === "weekday") {
    const day = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"][sent.getUTCDay()]!;
    return textMatches(String(op), value, day);
  }
  return textsOf(String(field), subject, conditions.name).some((text) => textMatches(String(op), value, text));
}

/** The messages a dry run examines: the latest received ones, at most `limit`. */
export function dryRunCandidates(state: ServerState, limit: number): Message[] {
  return state.data.messages
    .filter((m) => m.direction === "in")
    .sort((a, b) => (a.sent_at < b.sent_at ? 1 : a.sent_at > b.sent_at ? -1 : 0))
    .slice(0, limit);
}

function outcomeOf(state: ServerState, action: Record<string, unknown>) {
  if (action.type === "webhook") {
    const hook = state.collection<WebhookRecord>("webhooks").find((w) => w.id === action.webhook);
    if (!hook) return { type: "webhook", outcome: "skipped", reason: "target_gone" };
    if (!hook.enabled) return { type: "webhook", outcome: "skipped", reason: "webhook_disabled" };
  }
  if (action.type === "assign" && !state.userById(String(action.user))) {
    return { type: "assign", outcome: "skipped", reason: "target_gone" };
  }
  return { type: String(action.type), outcome: "done", reason: null };
}

// --- webhooks -----------------------------------------------------------------------------------------

const PRIVATE_HOST = /^(localhost|.*\.local|.*\.internal|127\.\d+\.\d+\.\d+|10\.\d+\.\d+\.\d+|192\.168\.\d+\.\d+|172\.(1[6-9]|2\d|3[01])\.\d+\.\d+|\[.*\])$/i;

/** Public https without a login. */
export function isCallableAddress(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return url.protocol === "https:" && url.username === "" && url.password === "" && !PRIVATE_HOST.test(url.hostname) && url.hostname.includes(".");
}

function publicWebhook(w: WebhookRecord) {
  const { secret: _secret, ...rest } = w;
  return rest;
}

function newSecret(): string {
  return `whsec_${randomToken(24)}`;
}

export function registerAutomation(app: App, state: ServerState): void {
  const rules = () => state.collection<RuleRecord>("rules");
  const runs = () => state.collection<RuleRun>("rule_runs");
  const webhooks = () => state.collection<WebhookRecord>("webhooks");
  const deliveries = () => state.collection<DeliveryRecord>("webhook_deliveries");
  const enabledCount = (except?: string) => rules().filter((r) => r.enabled && r.id !== except).length;

  // --- rules ----------------------------------------------------------------------------------------

  app.get("/api/v1/rules", (c) => json({ items: rules() }));

  app.post("/api/v1/rules", async (c) => {
    if (!mayEdit(me(c))) return forbidden(c);
    const read = readRule(await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (read.enabled && enabledCount() >= MAX_ENABLED) return problem(c, 409, "too_many_rules", "Conflict", "200 rules are enabled already.");
    const rule: RuleRecord = { id: crypto.randomUUID(), version: 1, ...read };
    rules().push(rule);
    return written(rule.version, rule, 201);
  });

  app.put("/api/v1/rules/order", async (c) => {
    if (!mayEdit(me(c))) return forbidden(c);
    const body = await jsonBody(c);
    const ids = body?.ids;
    const list = rules();
    if (!Array.isArray(ids) || ids.length !== list.length || new Set(ids).size !== ids.length || !ids.every((id) => list.some((r) => r.id === id))) {
      return problem(c, 400, "invalid_request", "Bad Request", "ids must name every rule exactly once.");
    }
    const ordered = ids.map((id) => list.find((r) => r.id === id)!);
    list.splice(0, list.length, ...ordered);
    return json({ items: list });
  });

  app.put("/api/v1/rules/:rule", async (c) => {
    const rule = rules().find((r) => r.id === c.req.param("rule"));
    if (!rule) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, rule.version);
    if (stale) return stale;
    const read = readRule(await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (read.enabled && !rule.enabled && enabledCount(rule.id) >= MAX_ENABLED) {
      return problem(c, 409, "too_many_rules", "Conflict", "200 rules are enabled already.");
    }
    Object.assign(rule, read, { version: rule.version + 1 });
    return written(rule.version, rule);
  });

  app.delete("/api/v1/rules/:rule", (c) => {
    const list = rules();
    const index = list.findIndex((r) => r.id === c.req.param("rule"));
    if (index < 0) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, list[index]!.version);
    if (stale) return stale;
    list.splice(index, 1);
    return noContent();
  });

  app.post("/api/v1/rules/:rule/dry-run", async (c) => {
    const rule = rules().find((r) => r.id === c.req.param("rule"));
    if (!rule) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const body = await jsonBody(c);
    const limit = body?.limit;
    if (limit !== 200 && limit !== 500 && limit !== 1000) return problem(c, 400, "invalid_request", "Bad Request", "limit is 200, 500 or 1000.");
    const header = JSON.stringify(rule.conditions).includes('"field":"header"');
    const examined = dryRunCandidates(state, header ? Math.min(limit, 200) : limit);
    const matched = examined.filter((message) => holds(rule.conditions, { message, state }));
    const matches = matched.map((message) => {
      const ticket = state.data.tickets.find((t) => t.id === message.ticket_id);
      return {
        message_id: message.id,
        ticket_id: message.ticket_id,
        ticket_number: ticket?.number ?? 0,
        subject: message.subject,
        from: message.from || null,
        at: message.sent_at,
        actions: rule.actions.map((action) => outcomeOf(state, action)),
      };
    });
    for (const match of matches.slice(0, 5)) {
      runs().unshift({ id: crypto.randomUUID(), rule_id: rule.id, at: state.now(), dry_run: true, ticket_id: match.ticket_id, actions: match.actions });
    }
    return json({ examined: examined.length, unreadable: 0, matches });
  });

  app.get("/api/v1/rules/:rule/runs", (c) => {
    const rule = rules().find((r) => r.id === c.req.param("rule"));
    if (!rule) return notFound(c);
    const q = new URL(c.req.url).searchParams;
    const limit = Math.min(Math.max(Number(q.get("limit") ?? 20) || 20, 1), 100);
    const withDryRuns = q.get("dry_run") === "true";
    const items = runs()
      .filter((r) => r.rule_id === rule.id && (withDryRuns || !r.dry_run))
      .slice(0, limit)
      .map(({ rule_id: _rule, ...run }) => run);
    return json({ items });
  });

  // --- webhooks -------------------------------------------------------------------------------------

  const readWebhook = async (c: Ctx): Promise<{ name: string; url: string; enabled: boolean } | Response> => {
    const body = await jsonBody(c);
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    const url = typeof body?.url === "string" ? body.url.trim() : "";
    if (name === "" || Array.from(name).length > 200 || typeof body?.enabled !== "boolean") {
      return problem(c, 400, "invalid_request", "Bad Request", "name (1 to 200 characters), url and enabled are expected.");
    }
    if (url.length > 2000 || !isCallableAddress(url)) {
      return problem(c, 422, "webhook_url_refused", "Unprocessable Content", "The address must be public https without a login.");
    }
    return { name, url, enabled: body.enabled };
  };

  app.get("/api/v1/webhooks", (c) => {
    if (!mayEdit(me(c))) return forbidden(c);
    return json({ items: webhooks().map(publicWebhook) });
  });

  app.post("/api/v1/webhooks", async (c) => {
    if (!mayEdit(me(c))) return forbidden(c);
    const read = await readWebhook(c);
    if (read instanceof Response) return read;
    const hook: WebhookRecord = { id: crypto.randomUUID(), version: 1, ...read, disabled_reason: null, failures: 0, secret: newSecret() };
    webhooks().push(hook);
    return written(hook.version, { ...publicWebhook(hook), secret: hook.secret }, 201);
  });

  app.put("/api/v1/webhooks/:webhook", async (c) => {
    const hook = webhooks().find((w) => w.id === c.req.param("webhook"));
    if (!hook) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, hook.version);
    if (stale) return stale;
    const read = await readWebhook(c);
    if (read instanceof Response) return read;
    const switchedOn = read.enabled && !hook.enabled;
    Object.assign(hook, read, { version: hook.version + 1 });
    if (switchedOn) {
      // Switching on resumes the deliveries that waited.
      hook.disabled_reason = null;
      hook.failures = 0;
      for (const d of deliveries()) if (d.webhook_id === hook.id && d.status === "queued") d.status = "sending";
    } else if (!read.enabled && hook.disabled_reason === null) hook.disabled_reason = "manual";
    return written(hook.version, publicWebhook(hook));
  });

  app.post("/api/v1/webhooks/:webhook/secret", (c) => {
    const hook = webhooks().find((w) => w.id === c.req.param("webhook"));
    if (!hook) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, hook.version);
    if (stale) return stale;
    hook.secret = newSecret();
    return json({ secret: hook.secret });
  });

  app.delete("/api/v1/webhooks/:webhook", (c) => {
    const list = webhooks();
    const index = list.findIndex((w) => w.id === c.req.param("webhook"));
    if (index < 0) return notFound(c);
    if (!mayEdit(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, list[index]!.version);
    if (stale) return stale;
    list.splice(index, 1);
    return noContent();
  });

  app.get("/api/v1/webhooks/:webhook/deliveries", (c) => {
    const hook = webhooks().find((w) => w.id === c.req.param("webhook"));
    if (!hook) return notFound(c);
    const limit = Math.min(Math.max(Number(new URL(c.req.url).searchParams.get("limit") ?? 20) || 20, 1), 100);
    const items = deliveries()
      .filter((d) => d.webhook_id === hook.id)
      .sort((a, b) => (a.created_at < b.created_at ? 1 : -1))
      .slice(0, limit)
      .map(({ webhook_id: _hook, ...d }) => d);
    return json({ items });
  });
}
