// SLA policies and business calendars: the server records, the editors' drafts, the bodies sent on
// save, the durations of the duration inputs and the summaries of the list rows.

import type { TextKey } from "@/i18n";
import { ApiError } from "@/public";
import {
  actionToServer,
  actionsFromServer,
  conditionsFromServer,
  conditionsToServer,
  type ActionDraft,
  type ActionKind,
  type ConditionDraft,
  type ConditionMode,
  type ServerAction,
} from "@/rules";

export const dayKeys = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"] as const;
export type DayKey = (typeof dayKeys)[number];

export const priorities = ["urgent", "high", "normal", "low"] as const;
export type Priority = (typeof priorities)[number];

export const clocks = ["first_response", "resolution"] as const;
export type Clock = (typeof clocks)[number];

export const stepTimes = ["before", "at", "after"] as const;
export type StepTime = (typeof stepTimes)[number];

/** The action kinds an escalation step offers. */
export const escalationKinds: readonly ActionKind[] = ["assign", "group", "priority", "tag", "untag", "notify"];

export const maxSpans = 4;
export const maxSteps = 10;
export const nameLimit = 200;

export interface Span {
  from: string;
  to: string;
}

export interface BusinessCalendar {
  id: string;
  version: number;
  name: string;
  timezone: string;
  hours: Partial<Record<DayKey, Span[]>>;
  holidays: string[];
}

export interface ServerTarget {
  first_response_minutes?: number;
  resolution_minutes?: number;
}

export interface ServerEscalation {
  clock: Clock;
  offset_minutes: number;
  actions: ServerAction[];
}

export interface SlaPolicy {
  id: string;
  version: number;
  name: string;
  enabled: boolean;
  calendar_id: string | null;
  conditions: unknown;
  targets: Partial<Record<Priority, ServerTarget>>;
  escalations: ServerEscalation[];
}

export interface CalendarDraft {
  name: string;
  timezone: string;
  days: Record<DayKey, Span[]>;
  holidays: string[];
}

export interface TargetDraft {
  firstResponse: number | null;
  resolution: number | null;
}

export interface StepDraft {
  clock: Clock;
  when: StepTime;
  /** Not negative; ignored for "at". */
  minutes: number;
  actions: ActionDraft[];
}

export interface PolicyDraft {
  name: string;
  enabled: boolean;
  calendarId: string | null;
  everyTicket: boolean;
  mode: ConditionMode;
  tests: ConditionDraft[];
  targets: Record<Priority, TargetDraft>;
  steps: StepDraft[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// ---- calendars ---------------------------------------------------------------------------------

export const workdaySpan: Span = { from: "09:00", to: "18:00" };
export const addedSpan: Span = { from: "14:00", to: "18:00" };

export function newCalendarDraft(): CalendarDraft {
  const workday = () => [{ ...workdaySpan }];
  return {
    name: "",
    timezone: "Europe/Berlin",
    days: { mon: workday(), tue: workday(), wed: workday(), thu: workday(), fri: workday(), sat: [], sun: [] },
    holidays: [],
  };
}

function spansOf(value: unknown): Span[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((span): span is Span => isRecord(span) && typeof span.from === "string" && typeof span.to === "string")
    .map((span) => ({ from: span.from, to: span.to }));
}

export function calendarToDraft(calendar: BusinessCalendar): CalendarDraft {
  const hours: Record<string, unknown> = isRecord(calendar.hours) ? calendar.hours : {};
  const days = Object.fromEntries(dayKeys.map((day) => [day, spansOf(hours[day])])) as Record<DayKey, Span[]>;
  const holidays = Array.isArray(calendar.holidays) ? calendar.holidays.filter((day) => typeof day === "string") : [];
  return { name: calendar.name, timezone: calendar.timezone, days, holidays: [...holidays].sort() };
}

export interface CalendarBody {
  name: string;
  timezone: string;
  hours: Partial<Record<DayKey, Span[]>>;
  holidays: string[];
}

/** The body of a create or replace: days without spans and empty holidays left out. */
export function calendarBody(draft: CalendarDraft): CalendarBody {
  const hours: Partial<Record<DayKey, Span[]>> = {};
  for (const day of dayKeys) {
    const spans = draft.days[day];
    if (spans.length > 0) hours[day] = spans.map((span) => ({ from: span.from, to: span.to }));
  }
  return { name: draft.name.trim(), timezone: draft.timezone, hours, holidays: draft.holidays.filter((day) => day.trim() !== "") };
}

/** The day with its check box pressed: one working span when ticked, none when cleared. */
export function switchDay(draft: CalendarDraft, day: DayKey, on: boolean): CalendarDraft {
  return { ...draft, days: { ...draft.days, [day]: on ? [{ ...workdaySpan }] : [] } };
}

/** The day with the afternoon span appended, while it has fewer than four. */
export function addSpan(draft: CalendarDraft, day: DayKey): CalendarDraft {
  const spans = draft.days[day];
  if (spans.length >= maxSpans) return draft;
  return { ...draft, days: { ...draft.days, [day]: [...spans, { ...addedSpan }] } };
}

export function removeSpan(draft: CalendarDraft, day: DayKey, index: number): CalendarDraft {
  return { ...draft, days: { ...draft.days, [day]: draft.days[day].filter((_, i) => i !== index) } };
}

export function setSpan(draft: CalendarDraft, day: DayKey, index: number, span: Span): CalendarDraft {
  return { ...draft, days: { ...draft.days, [day]: draft.days[day].map((old, i) => (i === index ? span : old)) } };
}

/** Whether a holiday date may be added: not empty and not listed yet. */
export function mayAddHoliday(draft: CalendarDraft, date: string): boolean {
  return date !== "" && !draft.holidays.includes(date);
}

/** The holidays with `date` added, kept sorted. */
export function addHoliday(draft: CalendarDraft, date: string): CalendarDraft {
  if (!mayAddHoliday(draft, date)) return draft;
  return { ...draft, holidays: [...draft.holidays, date].sort() };
}

export function removeHoliday(draft: CalendarDraft, date: string): CalendarDraft {
  return { ...draft, holidays: draft.holidays.filter((day) => day !== date) };
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** The second line of a calendar's row: the zone, then each working day's spans. */
export function calendarSummary(calendar: BusinessCalendar, t: Translate): string {
  const { days } = calendarToDraft(calendar);
  const worked = dayKeys
    .filter((day) => days[day].length > 0)
    .map((day) => `${t(`sla.daysShort.${day}`)} ${days[day].map((span) => `${span.from}–${span.to}`).join(", ")}`);
  return [calendar.timezone, ...(worked.length > 0 ? [worked.join("; ")] : [])].join(" · ");
}

// ---- policies ----------------------------------------------------------------------------------

const defaultTargets: Record<Priority, TargetDraft> = {
  urgent: { firstResponse: 60, resolution: 240 },
  high: { firstResponse: 240, resolution: 480 },
  normal: { firstResponse: 480, resolution: 1440 },
  low: { firstResponse: 1440, resolution: 7200 },
};

/** The test a new policy starts with. */
export function firstTest(): ConditionDraft {
  return { field: "mailbox", op: "is", value: "", to: "", name: "", values: [] };
}

export function newPolicyDraft(): PolicyDraft {
  return {
    name: "",
    enabled: true,
    calendarId: null,
    everyTicket: true,
    mode: "all",
    tests: [firstTest()],
    targets: structuredClone(defaultTargets),
    steps: [],
  };
}

export function newStep(): StepDraft {
  return { clock: "first_response", when: "before", minutes: 30, actions: [{ type: "priority", value: "urgent" }] };
}

function minutesOf(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.round(value) : null;
}

function isClock(value: unknown): value is Clock {
  return value === "first_response" || value === "resolution";
}

/**
 * A policy in the editor's form, or undefined when the form cannot show it: conditions or an
 * escalation's actions it cannot read, or an escalation that is not one.
 */
export function policyToDraft(policy: SlaPolicy): PolicyDraft | undefined {
  let everyTicket = true;
  let mode: ConditionMode = "all";
  let tests = [firstTest()];
  if (policy.conditions !== null && policy.conditions !== undefined) {
    const read = conditionsFromServer(policy.conditions);
    if (!read) return undefined;
    everyTicket = false;
    mode = read.mode;
    tests = read.tests.length > 0 ? read.tests : tests;
  }
  const served: Record<string, unknown> = isRecord(policy.targets) ? policy.targets : {};
  const targets = Object.fromEntries(
    priorities.map((priority) => {
      const target = served[priority];
      const record = isRecord(target) ? target : {};
      return [priority, { firstResponse: minutesOf(record.first_response_minutes), resolution: minutesOf(record.resolution_minutes) }];
    }),
  ) as Record<Priority, TargetDraft>;
  const steps: StepDraft[] = [];
  for (const escalation of Array.isArray(policy.escalations) ? policy.escalations : []) {
    if (!isRecord(escalation) || !isClock(escalation.clock)) return undefined;
    const offset = escalation.offset_minutes;
    if (typeof offset !== "number" || !Number.isInteger(offset)) return undefined;
    const actions = actionsFromServer(escalation.actions);
    if (!actions) return undefined;
    steps.push({ clock: escalation.clock, when: offset < 0 ? "before" : offset > 0 ? "after" : "at", minutes: Math.abs(offset), actions });
  }
  return {
    name: policy.name,
    enabled: policy.enabled !== false,
    calendarId: typeof policy.calendar_id === "string" ? policy.calendar_id : null,
    everyTicket,
    mode,
    tests,
    targets,
    steps,
  };
}

export interface PolicyBody {
  name: string;
  enabled: boolean;
  calendar_id: string | null;
  conditions: Record<string, unknown> | null;
  targets: Partial<Record<Priority, ServerTarget>>;
  escalations: ServerEscalation[];
}

/** The signed offset of a step: minus the minutes before, 0 at, the minutes after the deadline. */
export function stepOffset(step: StepDraft): number {
  if (step.when === "at") return 0;
  const minutes = Math.max(0, Math.round(step.minutes));
  return step.when === "before" && minutes > 0 ? -minutes : minutes;
}

/** The body of a create or replace. */
export function policyBody(draft: PolicyDraft): PolicyBody {
  const targets: Partial<Record<Priority, ServerTarget>> = {};
  for (const priority of priorities) {
    const { firstResponse, resolution } = draft.targets[priority];
    const target: ServerTarget = {};
    if (firstResponse !== null) target.first_response_minutes = firstResponse;
    if (resolution !== null) target.resolution_minutes = resolution;
    if (firstResponse !== null || resolution !== null) targets[priority] = target;
  }
  return {
    name: draft.name.trim(),
    enabled: draft.enabled,
    calendar_id: draft.calendarId,
    conditions: draft.everyTicket ? null : conditionsToServer(draft.mode, draft.tests),
    targets,
    escalations: draft.steps.map((step) => ({ clock: step.clock, offset_minutes: stepOffset(step), actions: step.actions.map(actionToServer) })),
  };
}

/** Which hint a step shows: a warning before the deadline, a breach notice at or after it, none without notify. */
export function notifyHint(step: StepDraft): TextKey | undefined {
  if (!step.actions.some((action) => action.type === "notify")) return undefined;
  return step.when === "before" ? "sla.notify.warningHint" : "sla.notify.breachHint";
}

/** The ids with the one at `index` swapped with its neighbour `by` places away. */
export function movedIds(ids: readonly string[], index: number, by: -1 | 1): string[] {
  const next = [...ids];
  const other = index + by;
  if (index < 0 || index >= next.length || other < 0 || other >= next.length) return next;
  [next[index], next[other]] = [next[other]!, next[index]!];
  return next;
}

// ---- durations ---------------------------------------------------------------------------------

/** Minutes per unit of the duration input. */
export type DurationUnit = 1 | 60;

/** The unit an input opens in: hours for a positive multiple of 60, else minutes. */
export function unitFor(minutes: number | null): DurationUnit {
  return minutes !== null && minutes > 0 && minutes % 60 === 0 ? 60 : 1;
}

/** The number shown for `minutes` in `unit`: at most two decimals; empty for none. */
export function shownDuration(minutes: number | null, unit: DurationUnit): string {
  if (minutes === null) return "";
  return String(Math.round((minutes / unit) * 100) / 100);
}

/** The minutes of a typed number in `unit`: whole minutes, never below 0; none for an empty or unreadable text. */
export function typedMinutes(text: string, unit: DurationUnit): number | null {
  if (text.trim() === "") return null;
  const number = Number(text);
  if (!Number.isFinite(number)) return null;
  return Math.max(0, Math.round(number * unit));
}

/** A working time in whole hours and the remaining minutes, in the language's short unit form. */
export function formatWorkTime(minutes: number, language: string): string {
  const whole = Math.max(0, Math.round(minutes));
  const hours = Math.floor(whole / 60);
  const rest = whole % 60;
  const unit = (value: number, name: "hour" | "minute") =>
    new Intl.NumberFormat(language, { style: "unit", unit: name, unitDisplay: "short" }).format(value);
  const parts: string[] = [];
  if (hours > 0) parts.push(unit(hours, "hour"));
  if (rest > 0 || hours === 0) parts.push(unit(rest, "minute"));
  return parts.join(" ");
}

// ---- summaries ---------------------------------------------------------------------------------

/** The two summary lines of a policy's row. */
export function policySummary(
  policy: SlaPolicy,
  calendars: ReadonlyMap<string, string>,
  t: Translate,
  language: string,
): [string, string] {
  const which = t(policy.conditions === null || policy.conditions === undefined ? "sla.summary.everyTicket" : "sla.summary.someTickets");
  const calendar = policy.calendar_id === null || policy.calendar_id === undefined
    ? t("sla.policy.roundTheClock")
    : (calendars.get(policy.calendar_id) ?? "—");
  const steps = Array.isArray(policy.escalations) ? policy.escalations.length : 0;
  const first = [which, calendar, ...(steps > 0 ? [t("sla.summary.steps", { count: steps })] : [])].join(" · ");
  const targets: Record<string, unknown> = isRecord(policy.targets) ? policy.targets : {};
  const second = priorities
    .map((priority) => {
      const target = isRecord(targets[priority]) ? (targets[priority] as Record<string, unknown>) : {};
      const answer = minutesOf(target.first_response_minutes);
      const resolve = minutesOf(target.resolution_minutes);
      const parts = [
        ...(answer !== null ? [t("sla.summary.answer", { time: formatWorkTime(answer, language) })] : []),
        ...(resolve !== null ? [t("sla.summary.resolve", { time: formatWorkTime(resolve, language) })] : []),
      ];
      return parts.length > 0 ? `${t(`ticket.priority.${priority}`)}: ${parts.join(", ")}` : undefined;
    })
    .filter((line) => line !== undefined)
    .join(" · ");
  return [first, second];
}

// ---- errors ------------------------------------------------------------------------------------

export interface SlaProblem {
  key: TextKey;
  /** The server's message, shown as code after the text. */
  detail?: string;
}

const problems: Readonly<Record<string, TextKey>> = {
  sla_invalid: "sla.invalid",
  name_taken: "sla.nameTaken",
  calendar_in_use: "sla.calendarInUse",
  version_conflict: "sla.stale",
};

/** The text of a failed save, delete or order. A 412 counts as a conflict whatever its code. */
export function slaProblem(error: unknown): SlaProblem {
  if (!(error instanceof ApiError)) return { key: "sla.failed" };
  const code = error.status === 412 ? "version_conflict" : error.code;
  if (!Object.hasOwn(problems, code)) return { key: "sla.failed" };
  const key = problems[code]!;
  return key === "sla.invalid" ? { key, detail: error.message } : { key };
}
