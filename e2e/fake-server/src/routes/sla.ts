// The SLA settings: business calendars and SLA policies in the order the server tries them.
// Both lists are made on first use: an office calendar, a policy for every ticket counted in it, one for
// VIP senders and one set through the API whose nested conditions the settings form cannot show.
import { type App, type Ctx, me } from "../context.js";
import { checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

type Span = { from: string; to: string };

export interface CalendarRecord {
  id: string;
  version: number;
  name: string;
  timezone: string;
  hours: Record<string, Span[]>;
  holidays: string[];
}

export interface PolicyRecord {
  id: string;
  version: number;
  name: string;
  enabled: boolean;
  calendar_id: string | null;
  conditions: unknown;
  targets: Record<string, { first_response_minutes?: number; resolution_minutes?: number }>;
  escalations: { clock: string; offset_minutes: number; actions: Record<string, unknown>[] }[];
}

const DAYS = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"];
const PRIORITIES = ["urgent", "high", "normal", "low"];
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const STEP_ACTIONS: Record<string, string> = { assign: "user", group: "group", priority: "priority", tag: "tag", untag: "tag", notify: "to" };
const MAX_STEPS = 10;

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function made(state: ServerState): void {
  if (state.data.extra.has("sla.made")) return;
  state.data.extra.set("sla.made", []);
  const workday = () => [{ from: "09:00", to: "17:00" }];
  const office: CalendarRecord = {
    id: crypto.randomUUID(),
    version: 1,
    name: "Office hours",
    timezone: "Europe/Berlin",
    hours: { mon: workday(), tue: workday(), wed: workday(), thu: workday(), fri: [{ from: "09:00", to: "15:00" }] },
    holidays: ["2026-12-24", "2026-12-25"],
  };
  calendarsOf(state).push(office);
  policiesOf(state).push(
    {
      id: crypto.randomUUID(),
      version: 1,
      name: "VIP customers",
      enabled: true,
      calendar_id: null,
      conditions: { any: [{ field: "from_domain", op: "is", value: "vip.example.com" }] },
      targets: { urgent: { first_response_minutes: 30, resolution_minutes: 120 }, high: { first_response_minutes: 60 } },
      escalations: [{ clock: "first_response", offset_minutes: -15, actions: [{ type: "notify", to: "team" }] }],
    },
    {
      id: crypto.randomUUID(),
      version: 1,
      name: "Set through the API",
      enabled: false,
      calendar_id: office.id,
      conditions: { all: [{ any: [{ field: "subject", op: "contains", value: "refund" }, { field: "tag", op: "is", value: "refund" }] }] },
      targets: { normal: { resolution_minutes: 2880 } },
      escalations: [],
    },
    {
      id: crypto.randomUUID(),
      version: 1,
      name: "Standard",
      enabled: true,
      calendar_id: office.id,
      conditions: null,
      targets: { urgent: { first_response_minutes: 60, resolution_minutes: 240 }, normal: { first_response_minutes: 480, resolution_minutes: 1440 } },
      escalations: [],
    },
  );
}

export const calendarsOf = (state: ServerState) => state.collection<CalendarRecord>("business-calendars");
export const policiesOf = (state: ServerState) => state.collection<PolicyRecord>("sla-policies");

function invalid(c: Ctx, detail: string): Response {
  return problem(c, 422, "sla_invalid", "Unprocessable Content", detail);
}

function nameOf(body: Record<string, unknown>): string | null {
  const name = typeof body.name === "string" ? body.name.trim() : "";
  return name === "" || Array.from(name).length > 200 ? null : name;
}

function isZone(text: unknown): text is string {
  if (typeof text !== "string" || text === "") return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: text });
    return true;
  } catch {
    return false;
  }
}

/** The calendar body, or the detail of its first fault. */
function readCalendar(body: Record<string, unknown> | null): Omit<CalendarRecord, "id" | "version"> | string {
  if (!body) return "body";
  const name = nameOf(body);
  if (name === null) return "name";
  if (!isZone(body.timezone)) return "timezone";
  if (!isRecord(body.hours)) return "hours";
  const hours: Record<string, Span[]> = {};
  for (const [day, spans] of Object.entries(body.hours)) {
    if (!DAYS.includes(day) || !Array.isArray(spans) || spans.length === 0 || spans.length > 4) return `hours.${day}`;
    for (const [index, span] of spans.entries()) {
      if (!isRecord(span) || typeof span.from !== "string" || typeof span.to !== "string") return `hours.${day}[${index}]`;
      if (!TIME.test(span.from) || !TIME.test(span.to) || span.from >= span.to) return `hours.${day}[${index}]`;
    }
    hours[day] = spans.map((span: Span) => ({ from: span.from, to: span.to }));
  }
  if (!Array.isArray(body.holidays)) return "holidays";
  for (const [index, day] of body.holidays.entries()) {
    if (typeof day !== "string" || !DATE.test(day)) return `holidays[${index}]`;
  }
  return { name, timezone: body.timezone, hours, holidays: [...new Set(body.holidays as string[])].sort() };
}

function isMinutes(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 0;
}

/** The policy body, or the detail of its first fault. Conditions are taken as sent once they are an object or null. */
function readPolicy(state: ServerState, body: Record<string, unknown> | null): Omit<PolicyRecord, "id" | "version"> | string {
  if (!body) return "body";
  const name = nameOf(body);
  if (name === null) return "name";
  if (typeof body.enabled !== "boolean") return "enabled";
  const calendar = body.calendar_id;
  if (calendar !== null && (typeof calendar !== "string" || !calendarsOf(state).some((c) => c.id === calendar))) return "calendar_id";
  if (body.conditions !== null && !isRecord(body.conditions)) return "conditions";
  if (!isRecord(body.targets)) return "targets";
  const targets: PolicyRecord["targets"] = {};
  for (const [priority, target] of Object.entries(body.targets)) {
    if (!PRIORITIES.includes(priority) || !isRecord(target)) return `targets.${priority}`;
    for (const [clock, minutes] of Object.entries(target)) {
      if ((clock !== "first_response_minutes" && clock !== "resolution_minutes") || !isMinutes(minutes)) return `targets.${priority}.${clock}`;
    }
    targets[priority] = { ...target };
  }
  if (!Array.isArray(body.escalations) || body.escalations.length > MAX_STEPS) return "escalations";
  for (const [index, step] of body.escalations.entries()) {
    const at = `escalations[${index}]`;
    if (!isRecord(step)) return at;
    if (step.clock !== "first_response" && step.clock !== "resolution") return `${at}.clock`;
    if (typeof step.offset_minutes !== "number" || !Number.isInteger(step.offset_minutes)) return `${at}.offset_minutes`;
    if (!Array.isArray(step.actions) || step.actions.length === 0) return `${at}.actions`;
    for (const [n, action] of step.actions.entries()) {
      if (!isRecord(action) || typeof action.type !== "string" || !(action.type in STEP_ACTIONS)) return `${at}.actions[${n}].type`;
      const field = STEP_ACTIONS[action.type]!;
      const value = action[field];
      if (typeof value !== "string" || value.trim() === "") return `${at}.actions[${n}].${field}`;
    }
  }
  return {
    name,
    enabled: body.enabled,
    calendar_id: calendar as string | null,
    conditions: body.conditions,
    targets,
    escalations: body.escalations as PolicyRecord["escalations"],
  };
}

const nameTaken = (c: Ctx) => problem(c, 409, "name_taken", "Conflict", "This name is already taken.");

export function registerSla(app: App, state: ServerState): void {
  const may = (c: Ctx) => holds(state, me(c), "sla.edit");

  app.get("/api/v1/business-calendars", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    return json({ items: calendarsOf(state) });
  });

  app.post("/api/v1/business-calendars", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const read = readCalendar(await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (calendarsOf(state).some((x) => x.name.toLowerCase() === read.name.toLowerCase())) return nameTaken(c);
    const record: CalendarRecord = { id: crypto.randomUUID(), version: 1, ...read };
    calendarsOf(state).push(record);
    return written(record.version, record, 201);
  });

  app.put("/api/v1/business-calendars/:id", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const record = calendarsOf(state).find((x) => x.id === c.req.param("id"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const read = readCalendar(await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (calendarsOf(state).some((x) => x.id !== record.id && x.name.toLowerCase() === read.name.toLowerCase())) return nameTaken(c);
    Object.assign(record, read, { version: record.version + 1 });
    return written(record.version, record);
  });

  app.delete("/api/v1/business-calendars/:id", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const list = calendarsOf(state);
    const index = list.findIndex((x) => x.id === c.req.param("id"));
    if (index < 0) return notFound(c);
    const stale = checkIfMatch(c, list[index]!.version);
    if (stale) return stale;
    if (policiesOf(state).some((p) => p.calendar_id === list[index]!.id)) {
      return problem(c, 409, "calendar_in_use", "Conflict", "A policy uses this calendar.");
    }
    list.splice(index, 1);
    return noContent();
  });

  app.get("/api/v1/sla-policies", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    return json({ items: policiesOf(state) });
  });

  app.post("/api/v1/sla-policies", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const read = readPolicy(state, await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (policiesOf(state).some((x) => x.name.toLowerCase() === read.name.toLowerCase())) return nameTaken(c);
    const record: PolicyRecord = { id: crypto.randomUUID(), version: 1, ...read };
    policiesOf(state).push(record);
    return written(record.version, record, 201);
  });

  // Registered before the record routes, so "order" is never read as a policy id.
  app.put("/api/v1/sla-policies/order", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const body = await jsonBody(c);
    const list = policiesOf(state);
    const ids = body?.ids;
    const known = new Set(list.map((p) => p.id));
    if (
      !Array.isArray(ids) ||
      ids.length !== list.length ||
      new Set(ids).size !== ids.length ||
      !ids.every((id) => typeof id === "string" && known.has(id))
    ) {
      return invalid(c, "ids");
    }
    const byId = new Map(list.map((p) => [p.id, p]));
    list.splice(0, list.length, ...ids.map((id) => byId.get(id as string)!));
    return json({ items: list });
  });

  app.put("/api/v1/sla-policies/:id", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const record = policiesOf(state).find((x) => x.id === c.req.param("id"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const read = readPolicy(state, await jsonBody(c));
    if (typeof read === "string") return invalid(c, read);
    if (policiesOf(state).some((x) => x.id !== record.id && x.name.toLowerCase() === read.name.toLowerCase())) return nameTaken(c);
    Object.assign(record, read, { version: record.version + 1 });
    return written(record.version, record);
  });

  app.delete("/api/v1/sla-policies/:id", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const list = policiesOf(state);
    const index = list.findIndex((x) => x.id === c.req.param("id"));
    if (index < 0) return notFound(c);
    const stale = checkIfMatch(c, list[index]!.version);
    if (stale) return stale;
    list.splice(index, 1);
    return noContent();
  });
}
