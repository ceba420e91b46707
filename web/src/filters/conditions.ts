// The stored conditions of a filter and the editor's form of them. Keys the editor does not manage
// pass through an edit unchanged.

export const kinds = ["any", "active", "done", "sent", "newsletters", "trash"] as const;
export type FilterKind = (typeof kinds)[number];

export const views = ["all", "mine", "unassigned"] as const;
export type FilterView = (typeof views)[number];

export const flagNames = ["unread", "has_attachments", "overdue", "has_notes", "unsent"] as const;
export type FlagName = (typeof flagNames)[number];

export const statusNames = ["new", "open", "pending", "resolved", "closed"] as const;
export const priorityNames = ["low", "normal", "high", "urgent"] as const;
export const textNames = ["q", "subject", "contact"] as const;
export type TextName = (typeof textNames)[number];

export const textMax = 200;
export const dayCountMax = 3650;

export interface DateRange {
  /** Year-month-day, or empty. */
  from: string;
  /** Year-month-day of the last day included, or empty. */
  until: string;
}

export interface FilterConditionsDraft {
  view: FilterView;
  kind: FilterKind;
  flags: Partial<Record<FlagName, boolean>>;
  statuses: ReadonlySet<string>;
  priorities: ReadonlySet<string>;
  activeDays: string;
  createdDays: string;
  active: DateRange;
  created: DateRange;
  texts: Record<TextName, string>;
  mailbox: string;
  direction: "" | "in" | "out";
}

const managedKeys = new Set<string>([
  "view", "stage", "trash", "newsletters", "sent", "statuses", "priorities", "active_days", "created_days", "from", "until",
  "created_after", "created_before", "mailbox", "direction", ...textNames, ...flagNames,
]);

export function emptyDraft(): FilterConditionsDraft {
  return {
    view: "all",
    kind: "any",
    flags: {},
    statuses: new Set(),
    priorities: new Set(),
    activeDays: "",
    createdDays: "",
    active: { from: "", until: "" },
    created: { from: "", until: "" },
    texts: { q: "", subject: "", contact: "" },
    mailbox: "",
    direction: "",
  };
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local calendar date of a moment, as year-month-day. */
function localDate(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** Local midnight of a year-month-day, `days` calendar days later; undefined for a text that is no date. */
function localMidnight(text: string, days = 0): Date | undefined {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return undefined;
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + days);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

function stamp(value: unknown): Date | undefined {
  if (typeof value !== "string" || value === "") return undefined;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

/** A stored start (inclusive) as its local date. */
function fromDate(value: unknown): string {
  const date = stamp(value);
  return date ? localDate(date) : "";
}

/** A stored end (exclusive) as the local date of the last day included: one calendar day before. */
function untilDate(value: unknown): string {
  const date = stamp(value);
  return date ? localDate(new Date(date.getFullYear(), date.getMonth(), date.getDate() - 1)) : "";
}

function listOf(value: unknown, known: readonly string[]): Set<string> {
  if (typeof value !== "string") return new Set();
  return new Set(value.split(",").map((part) => part.trim()).filter((part) => known.includes(part)));
}

function dayCount(value: unknown): string {
  return typeof value === "number" || typeof value === "string" ? String(value) : "";
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The editor's form of stored conditions. */
export function conditionsToDraft(conditions: Readonly<Record<string, unknown>> | null | undefined): FilterConditionsDraft {
  const c = conditions ?? {};
  const draft = emptyDraft();
  if ((views as readonly unknown[]).includes(c.view)) draft.view = c.view as FilterView;
  if (c.trash === true) draft.kind = "trash";
  else if (c.newsletters === true) draft.kind = "newsletters";
  else if (c.sent === true) draft.kind = "sent";
  else if (c.stage === "active" || c.stage === "done") draft.kind = c.stage;
  for (const name of flagNames) if (typeof c[name] === "boolean") draft.flags[name] = c[name];
  draft.statuses = listOf(c.statuses, statusNames);
  draft.priorities = listOf(c.priorities, priorityNames);
  draft.activeDays = dayCount(c.active_days);
  draft.createdDays = dayCount(c.created_days);
  draft.active = { from: fromDate(c.from), until: untilDate(c.until) };
  draft.created = { from: fromDate(c.created_after), until: untilDate(c.created_before) };
  draft.texts = { q: text(c.q), subject: text(c.subject), contact: text(c.contact) };
  draft.mailbox = text(c.mailbox);
  draft.direction = c.direction === "in" || c.direction === "out" ? c.direction : "";
  return draft;
}

function positive(textValue: string): number | undefined {
  const trimmed = textValue.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  const n = Number(trimmed);
  return n > 0 && Number.isSafeInteger(n) ? n : undefined;
}

/** The stored conditions of a draft, on top of the stored conditions' keys that the editor does not manage. */
export function draftToConditions(draft: FilterConditionsDraft, stored: Readonly<Record<string, unknown>> | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(stored ?? {})) if (!managedKeys.has(key)) out[key] = value;
  out.view = draft.view;
  if (draft.kind === "active" || draft.kind === "done") out.stage = draft.kind;
  else if (draft.kind !== "any") out[draft.kind] = true;
  for (const name of flagNames) {
    const value = draft.flags[name];
    if (value !== undefined) out[name] = value;
  }
  const statuses = statusNames.filter((name) => draft.statuses.has(name));
  if (statuses.length > 0) out.statuses = statuses.join(",");
  const priorities = priorityNames.filter((name) => draft.priorities.has(name));
  if (priorities.length > 0) out.priorities = priorities.join(",");
  for (const name of textNames) {
    const value = draft.texts[name].trim();
    if (value !== "") out[name] = value;
  }
  if (draft.mailbox !== "") out.mailbox = draft.mailbox;
  if (draft.direction !== "") out.direction = draft.direction;
  const activeDays = positive(draft.activeDays);
  if (activeDays !== undefined) out.active_days = activeDays;
  const createdDays = positive(draft.createdDays);
  if (createdDays !== undefined) out.created_days = createdDays;
  const dates: [string, string, number][] = [
    ["from", draft.active.from, 0],
    ["until", draft.active.until, 1],
    ["created_after", draft.created.from, 0],
    ["created_before", draft.created.until, 1],
  ];
  for (const [key, value, days] of dates) {
    const date = localMidnight(value, days);
    if (date) out[key] = date.toISOString();
  }
  return out;
}
