// A mail rule as the editor holds it, its checks, the body it sends, and the texts of the rules list.

import {
  actionToServer,
  actionsFromServer,
  conditionsFromServer,
  conditionsToServer,
  fieldChoices,
  isFlagField,
  newAction,
  oneOfList,
  actionKinds,
  type ActionDraft,
  type ActionKind,
  type ConditionDraft,
  type ConditionMode,
  type ServerAction,
  type ServerTest,
} from "./model";

export type Trigger = "opened" | "reply";

/** A rule as the server sends it. */
export interface Rule {
  id: string;
  version: number;
  name: string;
  trigger: string;
  conditions: unknown;
  actions: unknown;
  enabled: boolean;
  stop_processing: boolean;
}

export interface RuleDraft {
  name: string;
  trigger: Trigger;
  mode: ConditionMode;
  tests: ConditionDraft[];
  actions: ActionDraft[];
  enabled: boolean;
  stop: boolean;
}

export interface RuleBody {
  name: string;
  trigger: Trigger;
  conditions: Record<string, ServerTest[]>;
  actions: ServerAction[];
  enabled: boolean;
  stop_processing: boolean;
}

export const maxActions = 20;

export function newRuleDraft(): RuleDraft {
  return {
    name: "",
    trigger: "opened",
    mode: "all",
    tests: [{ field: "from_domain", op: "ends_with", value: "", to: "", name: "", values: [] }],
    actions: [newAction()],
    enabled: false,
    stop: false,
  };
}

/** The rule in the editor form, or undefined for a rule the editor cannot show ("complex"). */
export function ruleToDraft(rule: Rule): RuleDraft | undefined {
  const conditions = conditionsFromServer(rule.conditions);
  const actions = actionsFromServer(rule.actions);
  if (!conditions || !actions) return undefined;
  return {
    name: rule.name,
    trigger: rule.trigger === "reply" ? "reply" : "opened",
    mode: conditions.mode,
    tests: conditions.tests,
    actions,
    enabled: rule.enabled,
    stop: rule.stop_processing,
  };
}

/** The body of a create or replace: the name trimmed, the conditions always in the object form. */
export function draftToBody(draft: RuleDraft): RuleBody {
  return {
    name: draft.name.trim(),
    trigger: draft.trigger,
    conditions: conditionsToServer(draft.mode, draft.tests),
    actions: draft.actions.map(actionToServer),
    enabled: draft.enabled,
    stop_processing: draft.stop,
  };
}

/** The body of a switch: the rule's own server conditions and actions, untouched, with `enabled` inverted. */
export function switchedBody(rule: Rule): Record<string, unknown> {
  return {
    name: rule.name,
    trigger: rule.trigger,
    conditions: rule.conditions,
    actions: rule.actions,
    enabled: !rule.enabled,
    stop_processing: rule.stop_processing,
  };
}

/** The action types an action row offers: all but notify; under "reply" also without sla and reject. */
export function kindsFor(trigger: Trigger): readonly ActionKind[] {
  const openedOnly: readonly ActionKind[] = ["sla", "reject"];
  return actionKinds.filter((kind) => kind !== "notify" && (trigger === "opened" || !openedOnly.includes(kind)));
}

// Forward addresses: one local part, "@", and a domain. Neither part is empty or holds white space or
// any of @ < > ( ) , ; : " \ [ ]. The domain holds at least one dot, and its last label (the text after
// its last dot) is not empty: "a@example." is refused, as is "a@.com" (nothing before the dot).
const forbidden = /[\s@<>(),;:"\\[\]]/u;

export function isForwardAddress(text: string): boolean {
  const address = text.trim();
  const at = address.indexOf("@");
  if (at <= 0 || at !== address.lastIndexOf("@")) return false;
  const local = address.slice(0, at);
  const domain = address.slice(at + 1);
  if (forbidden.test(local) || forbidden.test(domain)) return false;
  const dot = domain.lastIndexOf(".");
  return dot > 0 && dot < domain.length - 1;
}

const headerName = /^[!-9;-~]{1,100}$/;

/** Text keys of the problems that block saving, one per row at most. */
export interface RuleProblems {
  name?: string;
  tests: { value?: string; name?: string }[];
  actions: (string | undefined)[];
}

function testProblem(test: ConditionDraft): { value?: string; name?: string } {
  const out: { value?: string; name?: string } = {};
  if (test.field === "header") {
    if (test.name.trim() === "") out.name = "rules.headerRequired";
    else if (!headerName.test(test.name)) out.name = "rules.headerInvalid";
  }
  if (isFlagField(test.field)) return out;
  if (test.field === "time") {
    if (test.value === "" || test.to === "") out.value = "rules.timeRequired";
    else if (test.value === test.to) out.value = "rules.timeEqual";
    return out;
  }
  if (test.op === "one_of") {
    if (oneOfList(test).length === 0) out.value = fieldChoices[test.field] ? "rules.choicesRequired" : "rules.valueRequired";
    return out;
  }
  if (test.value.trim() === "") out.value = "rules.valueRequired";
  return out;
}

function actionProblem(action: ActionDraft, trigger: Trigger): string | undefined {
  if (trigger === "reply" && (action.type === "sla" || action.type === "reject")) return "rules.openedOnly";
  if (action.type === "reject") return undefined;
  if (action.value.trim() === "") return "rules.valueRequired";
  if (action.type === "forward" && !isForwardAddress(action.value)) return "rules.addressInvalid";
  return undefined;
}

export function ruleProblems(draft: RuleDraft): RuleProblems {
  const problems: RuleProblems = {
    tests: draft.tests.map(testProblem),
    actions: draft.actions.map((action) => actionProblem(action, draft.trigger)),
  };
  if (draft.name.trim() === "") problems.name = "rules.nameRequired";
  return problems;
}

export function hasProblems(problems: RuleProblems): boolean {
  return (
    problems.name !== undefined ||
    problems.tests.some((test) => test.value !== undefined || test.name !== undefined) ||
    problems.actions.some((action) => action !== undefined)
  );
}

export interface DetailRows {
  tests: (string | undefined)[];
  actions: (string | undefined)[];
}

/**
 * Where a rule_invalid detail belongs. The server names the part at fault with indices from 0, as in
 * the body sent: "conditions.all[1].value" is the second condition row, "actions[0].to" the first
 * action row. A rule with a single condition takes any detail that starts with "conditions.".
 */
export function detailRows(detail: string, mode: ConditionMode, tests: number, actions: number): DetailRows {
  return {
    tests: Array.from({ length: tests }, (_, index) =>
      detail.includes(`conditions.${mode}[${index}]`) || (tests === 1 && detail.startsWith("conditions.")) ? detail : undefined,
    ),
    actions: Array.from({ length: actions }, (_, index) => (detail.includes(`actions[${index}]`) ? detail : undefined)),
  };
}

/** The text key of a failed save, switch or delete. */
export function ruleErrorKey(code: string | undefined): string {
  switch (code) {
    case "rule_invalid":
      return "rules.invalid";
    case "too_many_rules":
      return "rules.tooMany";
    case "version_conflict":
      return "rules.stale";
    default:
      return "rules.failed";
  }
}

export const outcomeReasons = [
  "already_sent", "auto_submitted", "loop", "mailbox_cannot_send", "mailing_list", "newsletter", "no_recipient",
  "no_service_level", "null_sender", "own_address", "policy_disabled", "precedence", "rate_limited", "rejected",
  "sender", "skipped", "status_cannot_follow", "suppressed", "target_gone", "too_old", "unattended_address",
  "webhook_disabled",
] as const;

export interface ActionOutcome {
  type: string;
  outcome: string;
  reason?: string | null;
}

/** The text key of an action's outcome and whether it is shown in red. */
export function outcomeKey(action: ActionOutcome, dryRun: boolean): { key: string; failed: boolean } {
  if (action.outcome === "done") return { key: dryRun ? "rules.wouldDo" : "rules.outcome.done", failed: false };
  const reason = action.reason ?? "";
  const known = (outcomeReasons as readonly string[]).includes(reason);
  return { key: `rules.outcome.${known ? reason : "skipped"}`, failed: true };
}

/** Whether the time zone is one that this browser can format in. */
export function usableTimeZone(zone: unknown): zone is string {
  if (typeof zone !== "string" || zone === "") return false;
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/**
 * A match's time in the company time zone, numeric to the second, in the interface language;
 * undefined when the zone or the time cannot be used.
 */
export function formatMatchTime(at: string, zone: string | undefined, language: string): string | undefined {
  if (!usableTimeZone(zone)) return undefined;
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return undefined;
  return new Intl.DateTimeFormat(language, {
    timeZone: zone,
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  }).format(date);
}

type Translate = (key: string, args?: Record<string, unknown>) => string;

export interface SummaryNames {
  people: ReadonlyMap<string, string>;
  groups: ReadonlyMap<string, string>;
  templates: ReadonlyMap<string, string>;
  policies: ReadonlyMap<string, string>;
  webhooks: ReadonlyMap<string, string>;
}

function testSummary(test: ConditionDraft, t: Translate): string {
  if (isFlagField(test.field)) return t(`rules.flags.${test.field}.${test.value === "true" ? "true" : "false"}`);
  const field = t(`rules.fields.${test.field}`) + (test.field === "header" ? ` (${test.name})` : "");
  let value: string;
  if (test.field === "time") value = `${test.value}–${test.to}`;
  else if (fieldChoices[test.field]) {
    const chosen = test.op === "one_of" ? oneOfList(test) : [test.value];
    value = chosen.map((choice) => t(`rules.choice.${choice}`)).join(", ");
  } else value = test.op === "one_of" ? oneOfList(test).join(", ") : test.value;
  return `${field} ${t(`rules.ops.${test.op}`)} «${value}»`;
}

function cut(text: string, length: number): string {
  const points = Array.from(text);
  return points.length > length ? `${points.slice(0, length).join("")}…` : text;
}

function actionSummary(action: ActionDraft, t: Translate, names: SummaryNames): string {
  const label = t(`rules.actions.${action.type}`);
  const named = (map: ReadonlyMap<string, string>) => map.get(action.value) ?? action.value;
  switch (action.type) {
    case "reject":
      return label;
    case "assign":
      return `${label} ${named(names.people)}`;
    case "notify":
      return `${label} ${["assignee", "team", "admins"].includes(action.value) ? t(`sla.notify.${action.value}`) : named(names.people)}`;
    case "group":
      return `${label} ${named(names.groups)}`;
    case "template":
      return `${label} ${named(names.templates)}`;
    case "sla":
      return `${label} ${named(names.policies)}`;
    case "webhook":
      return `${label} ${named(names.webhooks)}`;
    case "status":
      return `${label} ${t(`ticket.status.${action.value}`)}`;
    case "priority":
      return `${label} ${t(`ticket.priority.${action.value}`)}`;
    case "autoreply":
      return `${label} «${cut(action.value, 40)}»`;
    default:
      return `${label} ${action.value}`;
  }
}

/** The line under a rule: trigger, ": ", "if", the tests, " → " and the actions. */
export function ruleSummary(draft: RuleDraft, t: Translate, names: SummaryNames): string {
  const joiner = ` ${t(draft.mode === "all" ? "rules.and" : "rules.or")} `;
  const tests = draft.tests.map((test) => testSummary(test, t)).join(joiner);
  const actions = draft.actions.map((action) => actionSummary(action, t, names)).join(", ");
  return `${t(`rules.triggers.${draft.trigger}`)}: ${t("rules.if")} ${tests} → ${actions}`;
}

/** Whether any test of a server conditions value, at any depth, is on the field header. */
export function hasHeaderTest(conditions: unknown): boolean {
  if (Array.isArray(conditions)) return conditions.some(hasHeaderTest);
  if (conditions === null || typeof conditions !== "object") return false;
  const record = conditions as Record<string, unknown>;
  if (record.field === "header") return true;
  return Object.values(record).some((value) => typeof value === "object" && hasHeaderTest(value));
}
