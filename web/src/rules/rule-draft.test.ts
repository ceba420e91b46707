import { i18n, initTexts } from "@/i18n";
import type { ActionDraft, ConditionDraft } from "./model";
import {
  detailRows,
  draftToBody,
  formatMatchTime,
  hasProblems,
  isForwardAddress,
  kindsFor,
  newRuleDraft,
  outcomeKey,
  outcomeReasons,
  ruleProblems,
  ruleSummary,
  ruleToDraft,
  switchedBody,
  type Rule,
  type RuleDraft,
} from "./rule-draft";

beforeAll(() => initTexts("en"));

const t = (key: string, args?: Record<string, unknown>) => i18n.t(key, args);
const test = (over: Partial<ConditionDraft>): ConditionDraft => ({ field: "subject", op: "contains", value: "x", to: "", name: "", values: [], ...over });
const rule = (over: Partial<RuleDraft>): RuleDraft => ({ ...newRuleDraft(), name: "R", tests: [test({})], actions: [{ type: "tag", value: "a" }], ...over });

describe("checks", () => {
  it.each<[string, RuleDraft, string | undefined, string | undefined, string | undefined]>([
    // case, draft, name problem, first test's value problem, first action's problem
    ["a blank name", rule({ name: "  " }), "rules.nameRequired", undefined, undefined],
    ["a blank value", rule({ tests: [test({ value: " " })] }), undefined, "rules.valueRequired", undefined],
    ["a time crossing midnight", rule({ tests: [test({ field: "time", op: "between", value: "22:00", to: "06:00" })] }), undefined, undefined, undefined],
    ["a time of no length", rule({ tests: [test({ field: "time", op: "between", value: "08:00", to: "08:00" })] }), undefined, "rules.timeEqual", undefined],
    ["a time without end", rule({ tests: [test({ field: "time", op: "between", value: "08:00", to: "" })] }), undefined, "rules.timeRequired", undefined],
    ["a choice list with nothing ticked", rule({ tests: [test({ field: "weekday", op: "one_of", value: "", values: [] })] }), undefined, "rules.choicesRequired", undefined],
    ["a text list of commas", rule({ tests: [test({ op: "one_of", value: " , ," })] }), undefined, "rules.valueRequired", undefined],
    ["a flag", rule({ tests: [test({ field: "newsletter", op: "is", value: "false" })] }), undefined, undefined, undefined],
    ["an empty action value", rule({ actions: [{ type: "group", value: "" }] }), undefined, undefined, "rules.valueRequired"],
    ["reject without value", rule({ actions: [{ type: "reject", value: "" }] }), undefined, undefined, undefined],
    ["reject under reply", rule({ trigger: "reply", actions: [{ type: "reject", value: "" }] }), undefined, undefined, "rules.openedOnly"],
    ["sla under reply", rule({ trigger: "reply", actions: [{ type: "sla", value: "p1" }] }), undefined, undefined, "rules.openedOnly"],
    ["a bad forward address", rule({ actions: [{ type: "forward", value: "a@b" }] }), undefined, undefined, "rules.addressInvalid"],
    ["a good forward address", rule({ actions: [{ type: "forward", value: " orders@shop.example.com " }] }), undefined, undefined, undefined],
  ])("%s", (_, draft, name, value, action) => {
    const problems = ruleProblems(draft);
    expect([problems.name, problems.tests[0]?.value, problems.actions[0]]).toEqual([name, value, action]);
    expect(hasProblems(problems)).toBe(Boolean(name ?? value ?? action));
  });

  it.each<[string, string | undefined]>([
    ["", "rules.headerRequired"],
    ["X Mailer", "rules.headerInvalid"],
    ["X:Mailer", "rules.headerInvalid"],
    ["X-Mäiler", "rules.headerInvalid"],
    ["x".repeat(101), "rules.headerInvalid"],
    ["X-Mailer", undefined],
  ])("header name %j", (name, expected) => {
    expect(ruleProblems(rule({ tests: [test({ field: "header", name })] })).tests[0]?.name).toBe(expected);
  });
});

describe("forward addresses", () => {
  it.each<[string, boolean]>([
    ["orders@example.com", true],
    ["first.last+tag@mail.example.co.uk", true],
    ["  orders@example.com ", true],
    ["orders@example", false],
    ["orders@example.", false],
    ["orders@.com", false],
    ["@example.com", false],
    ["orders@", false],
    ["a@b@example.com", false],
    ["or ders@example.com", false],
    ["orders@exa mple.com", false],
    ["a,b@example.com", false],
    ["<a@example.com>", false],
    ["a@example.com;b@example.com", false],
    ['"a"@example.com', false],
    ["a@[127.0.0.1]", false],
    ["a\\b@example.com", false],
  ])("%j: %s", (address, expected) => {
    expect(isForwardAddress(address)).toBe(expected);
  });
});

describe("kinds per trigger", () => {
  it("offers all but notify when a ticket opens, and neither sla nor reject for a reply", () => {
    expect(kindsFor("opened")).toEqual(["assign", "group", "status", "priority", "tag", "untag", "autoreply", "forward", "webhook", "template", "sla", "reject"]);
    expect(kindsFor("reply")).toEqual(["assign", "group", "status", "priority", "tag", "untag", "autoreply", "forward", "webhook", "template"]);
  });
});

describe("rule_invalid details", () => {
  it.each<[string, string, "all" | "any", number, number, (number | undefined)[], (number | undefined)[]]>([
    // detail, mode, tests, actions, rows of tests that show it, rows of actions that show it
    ["the second test", "conditions.all[1].value", "all", 3, 1, [undefined, 1, undefined], [undefined]],
    ["another mode", "conditions.any[1].value", "all", 3, 1, [undefined, undefined, undefined], [undefined]],
    ["the tenth, not the first", "conditions.all[10].op", "all", 11, 1, [...Array(10).fill(undefined), 10], [undefined]],
    ["a single test", "conditions.all", "any", 1, 1, [0], [undefined]],
    ["the first action", "actions[0].to", "all", 2, 2, [undefined, undefined], [0, undefined]],
    ["nothing named", "name", "all", 1, 1, [undefined], [undefined]],
  ])("%s", (_, detail, mode, tests, actions, testRows, actionRows) => {
    const rows = detailRows(detail, mode, tests, actions);
    expect(rows.tests.map((shown, i) => (shown ? i : undefined))).toEqual(testRows);
    expect(rows.actions.map((shown, i) => (shown ? i : undefined))).toEqual(actionRows);
  });
});

describe("reading and switching rules", () => {
  const server: Rule = {
    id: "r1",
    version: 3,
    name: "Bare",
    trigger: "other",
    conditions: { field: "subject", op: "contains", value: "x" },
    actions: [{ type: "tag", tag: "a" }],
    enabled: true,
    stop_processing: true,
  };

  it("reads a bare test as mode all, an unknown trigger as opened, and saves the object form", () => {
    const draft = ruleToDraft(server)!;
    expect(draft).toMatchObject({ trigger: "opened", mode: "all", stop: true });
    expect(draftToBody({ ...draft, name: "  Bare  " })).toEqual({
      name: "Bare",
      trigger: "opened",
      conditions: { all: [{ field: "subject", op: "contains", value: "x" }] },
      actions: [{ type: "tag", tag: "a" }],
      enabled: true,
      stop_processing: true,
    });
  });

  it("switches a complex rule with its own conditions and actions", () => {
    const complex = { ...server, conditions: { all: [{ any: [{ field: "subject", op: "contains", value: "x" }] }] }, actions: [{ type: "tag", tag: "a", extra: 1 }] };
    expect(ruleToDraft(complex)).toBeUndefined();
    const body = switchedBody(complex);
    expect(body.conditions).toBe(complex.conditions);
    expect(body.actions).toBe(complex.actions);
    expect(body.enabled).toBe(false);
  });
});

describe("summary line", () => {
  const names = {
    people: new Map([["u1", "Mira Stone"]]),
    groups: new Map([["g1", "Returns"]]),
    templates: new Map<string, string>(),
    policies: new Map([["p1", "Gold"]]),
    webhooks: new Map<string, string>(),
  };
  it.each<[string, Partial<RuleDraft>, string]>([
    ["tests joined with and", { tests: [test({ field: "from", op: "ends_with", value: "@shop.test" }), test({ field: "has_attachment", op: "is", value: "true" })] },
      "A new message opened a ticket: if Sender ends with «@shop.test» and has an attachment → tag a"],
    ["any with or, choices translated", { mode: "any", trigger: "reply", tests: [test({ field: "weekday", op: "one_of", value: "sat, sun", values: ["sat", "sun"] }), test({ field: "newsletter", op: "is", value: "false" })] },
      "The customer replied into a ticket: if Day of week is one of «Saturday, Sunday» or is not a newsletter → tag a"],
    ["a header and a time", { tests: [test({ field: "header", op: "is", value: "1", name: "X-Priority" }), test({ field: "time", op: "between", value: "22:00", to: "06:00" })] },
      "A new message opened a ticket: if Message header (X-Priority) is «1» and Time between «22:00–06:00» → tag a"],
  ])("%s", (_, over, expected) => {
    expect(ruleSummary(rule(over), t, names)).toBe(expected);
  });

  it("names actions, falls back to the id and cuts an auto-reply at 40 characters", () => {
    const actions: ActionDraft[] = [
      { type: "assign", value: "u1" },
      { type: "group", value: "gone" },
      { type: "status", value: "pending" },
      { type: "priority", value: "urgent" },
      { type: "sla", value: "p1" },
      { type: "autoreply", value: "x".repeat(41) },
      { type: "reject", value: "" },
    ];
    expect(ruleSummary(rule({ actions }), t, names).split(" → ")[1]).toBe(
      `assign to Mira Stone, file into gone, status Pending, priority Urgent, assign SLA Gold, auto-reply «${"x".repeat(40)}…», reject`,
    );
  });
});

describe("outcomes", () => {
  it("has a text for each of the 22 reasons", () => {
    expect(outcomeReasons).toHaveLength(22);
    for (const reason of outcomeReasons) {
      const { key } = outcomeKey({ type: "tag", outcome: "skipped", reason }, false);
      expect(i18n.exists(key), key).toBe(true);
      expect(t(key)).toMatch(/^skipped/);
    }
  });

  it.each<[string, Parameters<typeof outcomeKey>[0], boolean, string, boolean]>([
    ["done in a test run", { type: "tag", outcome: "done" }, true, "would be done", false],
    ["done for real", { type: "tag", outcome: "done" }, false, "done", false],
    ["a reason", { type: "webhook", outcome: "skipped", reason: "webhook_disabled" }, true, "skipped: the webhook is off", true],
    ["no reason", { type: "tag", outcome: "failed", reason: null }, false, "skipped", true],
    ["an unknown reason", { type: "tag", outcome: "skipped", reason: "cosmic_rays" }, false, "skipped", true],
  ])("%s", (_, action, dryRun, text, failed) => {
    const outcome = outcomeKey(action, dryRun);
    expect([t(outcome.key), outcome.failed]).toEqual([text, failed]);
  });
});

describe("match times", () => {
  it.each<[string, string | undefined, string, string | undefined]>([
    ["in the company zone", "Europe/Berlin", "2026-03-29T00:59:59Z", "29.03.2026, 01:59:59"],
    ["after the switch to summer time", "Europe/Berlin", "2026-03-29T01:00:00Z", "29.03.2026, 03:00:00"],
    ["in another zone than the browser", "America/New_York", "2026-07-01T12:00:05Z", "01.07.2026, 08:00:05"],
    ["without a usable zone", "Mars/Olympus", "2026-07-01T12:00:05Z", undefined],
    ["without a zone", undefined, "2026-07-01T12:00:05Z", undefined],
    ["with an unreadable time", "Europe/Berlin", "yesterday", undefined],
  ])("%s", (_, zone, at, expected) => {
    expect(formatMatchTime(at, zone, "de")).toBe(expected);
  });
});
