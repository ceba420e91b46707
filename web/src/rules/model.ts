// Conditions and actions of mail rules and SLA policies: the server form, the editor form and the
// conversion between the two. Ids are texts throughout.

export const conditionFields = [
  "from", "from_domain", "recipient", "mailbox", "subject", "body", "has_attachment", "newsletter",
  "attachment_name", "tag", "contact", "company", "header", "spf", "dkim", "dmarc", "status", "weekday", "time",
] as const;
export type ConditionField = (typeof conditionFields)[number];

export const textOps = ["contains", "is", "starts_with", "ends_with", "one_of", "matches"] as const;
export type ConditionOp = (typeof textOps)[number] | "between";

export const flagFields: readonly ConditionField[] = ["has_attachment", "newsletter"];

/** The choices of the fields that take one of a fixed set of values, in menu order. */
export const fieldChoices: Partial<Record<ConditionField, readonly string[]>> = {
  spf: ["pass", "fail", "softfail", "neutral", "none", "temperror", "permerror", "unchecked"],
  dkim: ["pass", "fail", "neutral", "none", "temperror", "permerror", "unchecked"],
  dmarc: ["pass", "fail", "none", "temperror", "permerror", "unchecked"],
  status: ["new", "open", "pending", "resolved", "closed"],
  weekday: ["mon", "tue", "wed", "thu", "fri", "sat", "sun"],
};

export const actionKinds = [
  "assign", "group", "status", "priority", "tag", "untag", "autoreply", "forward", "webhook", "template", "sla",
  "reject", "notify",
] as const;
export type ActionKind = (typeof actionKinds)[number];

/** The member of a server action that carries its value; reject has none. */
export const actionValueField: Record<ActionKind, string | null> = {
  assign: "user",
  group: "group",
  status: "status",
  priority: "priority",
  tag: "tag",
  untag: "tag",
  autoreply: "body",
  forward: "to",
  webhook: "webhook",
  template: "template",
  sla: "policy",
  reject: null,
  notify: "to",
};

export const ticketStatuses = ["open", "pending", "resolved", "closed"] as const;
export const ticketPriorities = ["low", "normal", "high", "urgent"] as const;
export const notifyTargets = ["assignee", "team", "admins"] as const;

export type ConditionMode = "all" | "any";

/** A condition as the editor holds it: every value a text (flags "true"/"false", a time its start). */
export interface ConditionDraft {
  field: ConditionField;
  op: ConditionOp;
  value: string;
  /** The end of a time interval. */
  to: string;
  /** The header's name, for the field header. */
  name: string;
  /** The chosen list of a one_of test. */
  values: string[];
}

export interface ActionDraft {
  type: ActionKind;
  /** Empty for reject. */
  value: string;
}

export interface ConditionsDraft {
  mode: ConditionMode;
  tests: ConditionDraft[];
}

/** A test as the server sends and takes it. */
export interface ServerTest {
  field: string;
  op: string;
  value: unknown;
  name?: string;
}

export type ServerAction = { type: string } & Record<string, unknown>;

export const isFlagField = (field: ConditionField) => flagFields.includes(field);
export const isChoiceField = (field: ConditionField) => fieldChoices[field] !== undefined;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function isField(value: unknown): value is ConditionField {
  return typeof value === "string" && (conditionFields as readonly string[]).includes(value);
}

function isTextOp(value: unknown): value is (typeof textOps)[number] {
  return typeof value === "string" && (textOps as readonly string[]).includes(value);
}

/** One server test in the editor form, or undefined when the editor cannot show it. */
function testFromServer(test: unknown): ConditionDraft | undefined {
  if (!isRecord(test) || !isField(test.field)) return undefined;
  const { field, op, value } = test;
  if (isFlagField(field)) {
    if (op !== "is" || typeof value !== "boolean") return undefined;
    return { field, op, value: String(value), to: "", name: "", values: [] };
  }
  if (field === "time") {
    if (op !== "between" || !isRecord(value) || typeof value.from !== "string" || typeof value.to !== "string") return undefined;
    return { field, op, value: value.from, to: value.to, name: "", values: [] };
  }
  if (!isTextOp(op)) return undefined;
  if (field === "header" && typeof test.name !== "string") return undefined;
  if (isChoiceField(field) && op !== "is" && op !== "one_of") return undefined;
  const name = field === "header" ? (test.name as string) : "";
  if (Array.isArray(value)) {
    if (op !== "one_of" || !value.every((item) => typeof item === "string")) return undefined;
    const values = [...(value as string[])];
    return { field, op, value: values.join(", "), to: "", name, values };
  }
  if (typeof value !== "string" || op === "one_of") return undefined;
  return { field, op, value, to: "", name, values: [] };
}

/**
 * A server conditions value in the editor form: one bare test reads as mode "all" with that test;
 * otherwise an object with exactly one key, all or any, holding a list of readable tests.
 * Undefined when the editor cannot show it.
 */
export function conditionsFromServer(conditions: unknown): ConditionsDraft | undefined {
  const single = testFromServer(conditions);
  if (single) return { mode: "all", tests: [single] };
  if (!isRecord(conditions)) return undefined;
  const keys = Object.keys(conditions);
  if (keys.length !== 1 || (keys[0] !== "all" && keys[0] !== "any")) return undefined;
  const mode = keys[0];
  const list = conditions[mode];
  if (!Array.isArray(list)) return undefined;
  const tests: ConditionDraft[] = [];
  for (const item of list) {
    const test = testFromServer(item);
    if (!test) return undefined;
    tests.push(test);
  }
  return { mode, tests };
}

/** The items of a comma separated text: trimmed, empty ones dropped. */
export function splitList(text: string): string[] {
  return text
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

/**
 * The list a one_of test sends. For choice fields the ticked values in the order of ticking; for text
 * fields what the person typed, so a list read from the server only counts while the text is still
 * exactly what it read as.
 */
export function oneOfList(draft: ConditionDraft): string[] {
  const chosen = draft.values.filter((item) => item.trim() !== "");
  if (isChoiceField(draft.field)) return chosen.length > 0 ? chosen : splitList(draft.value);
  if (chosen.length > 0 && draft.values.join(", ") === draft.value) return chosen;
  return splitList(draft.value);
}

/** One editor test in the server form. */
export function conditionToServer(draft: ConditionDraft): ServerTest {
  const { field, op } = draft;
  if (isFlagField(field)) return { field, op: "is", value: draft.value === "true" };
  if (field === "time") return { field, op: "between", value: { from: draft.value, to: draft.to } };
  const value = op === "one_of" ? oneOfList(draft) : draft.value;
  return field === "header" ? { field, op, value, name: draft.name } : { field, op, value };
}

/** The rule and policy body's conditions: always the object form. */
export function conditionsToServer(mode: ConditionMode, tests: readonly ConditionDraft[]): Record<string, ServerTest[]> {
  return { [mode]: tests.map(conditionToServer) };
}

function isKind(value: unknown): value is ActionKind {
  return typeof value === "string" && (actionKinds as readonly string[]).includes(value);
}

/** A server action list in the editor form, or undefined when any action cannot be shown. */
export function actionsFromServer(actions: unknown): ActionDraft[] | undefined {
  if (!Array.isArray(actions)) return undefined;
  const drafts: ActionDraft[] = [];
  for (const action of actions) {
    if (!isRecord(action) || !isKind(action.type)) return undefined;
    const field = actionValueField[action.type];
    if (field === null) {
      drafts.push({ type: action.type, value: "" });
      continue;
    }
    const value = action[field];
    if (typeof value !== "string") return undefined;
    drafts.push({ type: action.type, value });
  }
  return drafts;
}

/** One editor action in the server form; reject sends only its type. */
export function actionToServer(draft: ActionDraft): ServerAction {
  const field = actionValueField[draft.type];
  return field === null ? { type: draft.type } : { type: draft.type, [field]: draft.value };
}

/** The test "Add condition" appends. */
export function newCondition(): ConditionDraft {
  return { field: "subject", op: "contains", value: "", to: "", name: "", values: [] };
}

/** The action "Add action" appends. */
export function newAction(): ActionDraft {
  return { type: "tag", value: "" };
}

/** The test a field starts with when it is chosen. */
export function conditionForField(field: ConditionField): ConditionDraft {
  if (isFlagField(field)) return { field, op: "is", value: "true", to: "", name: "", values: [] };
  if (field === "time") return { field, op: "between", value: "08:00", to: "17:00", name: "", values: [] };
  const choices = fieldChoices[field];
  if (choices) return { field, op: "is", value: choices[0]!, to: "", name: "", values: [] };
  return { field, op: "contains", value: "", to: "", name: "", values: [] };
}

/** The test with another operator: the chosen list is dropped, a choice field starts at its first choice. */
export function conditionWithOp(draft: ConditionDraft, op: ConditionOp): ConditionDraft {
  const choices = fieldChoices[draft.field];
  return { ...draft, op, values: [], value: choices ? choices[0]! : draft.value };
}

/** The action with another type: its value is emptied. */
export function actionWithType(draft: ActionDraft, type: ActionKind): ActionDraft {
  return { ...draft, type, value: "" };
}

/** The operators a field offers, in menu order; none for flags. */
export function opsOf(field: ConditionField): readonly ConditionOp[] {
  if (isFlagField(field)) return [];
  if (field === "time") return ["between"];
  if (isChoiceField(field)) return ["is", "one_of"];
  return textOps;
}
