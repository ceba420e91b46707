import { i18n, initTexts } from "@/i18n";
import { ApiError } from "@/public";
import {
  addHoliday,
  addSpan,
  calendarBody,
  calendarSummary,
  formatWorkTime,
  mayAddHoliday,
  movedIds,
  newCalendarDraft,
  newPolicyDraft,
  newStep,
  notifyHint,
  policyBody,
  policySummary,
  policyToDraft,
  shownDuration,
  slaProblem,
  switchDay,
  typedMinutes,
  unitFor,
  type BusinessCalendar,
  type SlaPolicy,
  type StepDraft,
} from "./model";

beforeAll(() => initTexts("en"));

const t = (key: string, args?: Record<string, unknown>) => i18n.t(key, args);

const policy = (over: Partial<SlaPolicy>): SlaPolicy => ({
  id: "p1",
  version: 1,
  name: "Standard",
  enabled: true,
  calendar_id: null,
  conditions: null,
  targets: {},
  escalations: [],
  ...over,
});

describe("duration input", () => {
  it.each<[number | null, 1 | 60, string]>([
    [90, 1, "90"],
    [120, 60, "2"],
    [0, 1, "0"],
    [null, 1, ""],
    [-60, 1, "-60"],
    [7200, 60, "120"],
  ])("%j minutes open in unit %i showing %j", (minutes, unit, shown) => {
    expect(unitFor(minutes)).toBe(unit);
    expect(shownDuration(minutes, unit)).toBe(shown);
  });

  it.each<[string, 1 | 60, number | null]>([
    ["1.5", 60, 90],
    ["0.5", 60, 30],
    ["2", 60, 120],
    ["0.33", 60, 20],
    ["0.999", 1, 1],
    ["45", 1, 45],
    ["-3", 1, 0],
    ["", 60, null],
    ["  ", 1, null],
    ["abc", 1, null],
  ])("typing %j in unit %i gives %j minutes", (text, unit, minutes) => {
    expect(typedMinutes(text, unit)).toBe(minutes);
  });

  it("shows at most two decimals", () => {
    expect(shownDuration(100, 60)).toBe("1.67");
    expect(shownDuration(61, 60)).toBe("1.02");
  });
});

describe("reading a policy", () => {
  it("reads offsets, targets and conditions", () => {
    const draft = policyToDraft(
      policy({
        calendar_id: "c1",
        enabled: false,
        conditions: { any: [{ field: "subject", op: "contains", value: "urgent" }] },
        targets: { urgent: { first_response_minutes: 30 }, low: { resolution_minutes: 600 } },
        escalations: [
          { clock: "resolution", offset_minutes: -45, actions: [{ type: "tag", tag: "late" }] },
          { clock: "first_response", offset_minutes: 0, actions: [{ type: "notify", to: "admins" }] },
          { clock: "first_response", offset_minutes: 15, actions: [{ type: "priority", priority: "high" }] },
        ],
      }),
    );
    expect(draft).toMatchObject({
      enabled: false,
      calendarId: "c1",
      everyTicket: false,
      mode: "any",
      tests: [{ field: "subject", op: "contains", value: "urgent" }],
      targets: {
        urgent: { firstResponse: 30, resolution: null },
        high: { firstResponse: null, resolution: null },
        normal: { firstResponse: null, resolution: null },
        low: { firstResponse: null, resolution: 600 },
      },
    });
    expect(draft?.steps.map((step) => [step.clock, step.when, step.minutes])).toEqual([
      ["resolution", "before", 45],
      ["first_response", "at", 0],
      ["first_response", "after", 15],
    ]);
  });

  it("reads no conditions as every ticket with the starting test", () => {
    expect(policyToDraft(policy({}))).toMatchObject({ everyTicket: true, mode: "all", tests: [{ field: "mailbox", op: "is", value: "" }] });
  });

  it.each<[string, Partial<SlaPolicy>]>([
    ["nested conditions", { conditions: { all: [{ any: [{ field: "subject", op: "contains", value: "a" }] }] } }],
    ["an unknown field", { conditions: { all: [{ field: "x_priority", op: "is", value: "1" }] } }],
    ["an unknown action", { escalations: [{ clock: "resolution", offset_minutes: 0, actions: [{ type: "escalate_to_boss" }] as never }] }],
    ["an action without its value", { escalations: [{ clock: "resolution", offset_minutes: 0, actions: [{ type: "tag" }] }] }],
    ["an unknown clock", { escalations: [{ clock: "reopen" as never, offset_minutes: 0, actions: [] }] }],
    ["a fractional offset", { escalations: [{ clock: "resolution", offset_minutes: 1.5, actions: [] }] }],
  ])("cannot show a policy with %s", (_, over) => {
    expect(policyToDraft(policy(over))).toBeUndefined();
  });
});

describe("the policy body", () => {
  const step = (over: Partial<StepDraft>): StepDraft => ({ ...newStep(), ...over });

  it("writes the defaults of a new policy", () => {
    expect(policyBody({ ...newPolicyDraft(), name: "  Standard  " })).toEqual({
      name: "Standard",
      enabled: true,
      calendar_id: null,
      conditions: null,
      targets: {
        urgent: { first_response_minutes: 60, resolution_minutes: 240 },
        high: { first_response_minutes: 240, resolution_minutes: 480 },
        normal: { first_response_minutes: 480, resolution_minutes: 1440 },
        low: { first_response_minutes: 1440, resolution_minutes: 7200 },
      },
      escalations: [],
    });
  });

  it("drops a priority whose targets are both cleared and keeps only the values set", () => {
    const draft = newPolicyDraft();
    draft.targets.high = { firstResponse: null, resolution: null };
    draft.targets.low = { firstResponse: null, resolution: 0 };
    const body = policyBody(draft);
    expect(Object.keys(body.targets)).toEqual(["urgent", "normal", "low"]);
    expect(body.targets.low).toEqual({ resolution_minutes: 0 });
  });

  it.each<[string, StepDraft, number]>([
    ["before 30 minutes", step({ when: "before", minutes: 30 }), -30],
    ["at the deadline whatever length was typed", step({ when: "at", minutes: 90 }), 0],
    ["after two hours", step({ when: "after", minutes: 120 }), 120],
    ["before a cleared length", step({ when: "before", minutes: 0 }), 0],
  ])("a step %s has the offset %i", (_, given, offset) => {
    const body = policyBody({ ...newPolicyDraft(), steps: [given] });
    expect(body.escalations[0]).toEqual({ clock: "first_response", offset_minutes: offset, actions: [{ type: "priority", priority: "urgent" }] });
  });

  it("writes conditions by mode and reads back what it wrote", () => {
    const draft = {
      ...newPolicyDraft(),
      name: "VIP",
      calendarId: "c1",
      everyTicket: false,
      mode: "any" as const,
      tests: [{ field: "from_domain" as const, op: "is" as const, value: "vip.example.com", to: "", name: "", values: [] }],
      steps: [step({ clock: "resolution", when: "after", minutes: 15, actions: [{ type: "notify", value: "admins" }] })],
    };
    const body = policyBody(draft);
    expect(body.conditions).toEqual({ any: [{ field: "from_domain", op: "is", value: "vip.example.com" }] });
    expect(body.escalations[0]!.actions).toEqual([{ type: "notify", to: "admins" }]);
    expect(policyToDraft(policy(body))).toEqual(draft);
  });

  it.each<[string, StepDraft, string | undefined]>([
    ["notify before", step({ when: "before", actions: [{ type: "notify", value: "team" }] }), "sla.notify.warningHint"],
    ["notify at", step({ when: "at", actions: [{ type: "tag", value: "x" }, { type: "notify", value: "team" }] }), "sla.notify.breachHint"],
    ["notify after", step({ when: "after", actions: [{ type: "notify", value: "team" }] }), "sla.notify.breachHint"],
    ["no notify", step({ when: "before" }), undefined],
  ])("%s shows its hint", (_, given, hint) => {
    expect(notifyHint(given)).toBe(hint);
  });
});

describe("the calendar body", () => {
  it("writes only days with spans and drops empty holidays", () => {
    let draft = { ...newCalendarDraft(), name: " Office ", holidays: ["2026-12-24", "", "2026-12-25"] };
    draft = switchDay(draft, "wed", false);
    draft = switchDay(draft, "sat", true);
    draft = addSpan(draft, "mon");
    expect(calendarBody(draft)).toEqual({
      name: "Office",
      timezone: "Europe/Berlin",
      hours: {
        mon: [{ from: "09:00", to: "18:00" }, { from: "14:00", to: "18:00" }],
        tue: [{ from: "09:00", to: "18:00" }],
        thu: [{ from: "09:00", to: "18:00" }],
        fri: [{ from: "09:00", to: "18:00" }],
        sat: [{ from: "09:00", to: "18:00" }],
      },
      holidays: ["2026-12-24", "2026-12-25"],
    });
  });

  it("adds at most four spans to a day", () => {
    let draft = newCalendarDraft();
    for (let i = 0; i < 5; i++) draft = addSpan(draft, "tue");
    expect(draft.days.tue).toHaveLength(4);
  });

  it("keeps holidays sorted and refuses an empty or listed date", () => {
    let draft = newCalendarDraft();
    for (const day of ["2026-12-25", "2026-01-01", "2026-12-25", ""]) draft = addHoliday(draft, day);
    expect(draft.holidays).toEqual(["2026-01-01", "2026-12-25"]);
    expect(mayAddHoliday(draft, "2026-01-01")).toBe(false);
    expect(mayAddHoliday(draft, "")).toBe(false);
    expect(mayAddHoliday(draft, "2026-05-01")).toBe(true);
  });
});

describe("row summaries", () => {
  const calendar: BusinessCalendar = {
    id: "c1",
    version: 1,
    name: "Office",
    timezone: "Europe/Berlin",
    hours: { fri: [{ from: "09:00", to: "12:00" }, { from: "13:00", to: "17:00" }], mon: [{ from: "08:00", to: "16:00" }] },
    holidays: [],
  };

  it("lists a calendar's working days from Monday", () => {
    expect(calendarSummary(calendar, t)).toBe("Europe/Berlin · Mon 08:00–16:00; Fri 09:00–12:00, 13:00–17:00");
    expect(calendarSummary({ ...calendar, hours: {} }, t)).toBe("Europe/Berlin");
  });

  it.each<[string, number, string]>([
    ["en", 0, "0 min"],
    ["en", 45, "45 min"],
    ["en", 60, "1 hr"],
    ["en", 90, "1 hr 30 min"],
    ["en", 7200, "120 hr"],
    ["de", 90, "1 Std. 30 Min."],
    ["ru", 90, "1 ч 30 мин"],
  ])("in %s %i minutes read %j", (language, minutes, text) => {
    expect(formatWorkTime(minutes, language).replace(/\s/gu, " ")).toBe(text);
  });

  it("summarises which tickets, the calendar, the steps and the targets in order", () => {
    const names = new Map([["c1", "Office"]]);
    const full = policy({
      calendar_id: "c1",
      conditions: { all: [{ field: "subject", op: "contains", value: "a" }] },
      targets: { low: { resolution_minutes: 7200 }, urgent: { first_response_minutes: 30, resolution_minutes: 90 }, high: {} },
      escalations: [{ clock: "resolution", offset_minutes: 0, actions: [] }],
    });
    expect(policySummary(full, names, t, "en")).toEqual([
      "By conditions · Office · 1 escalation step",
      "Urgent: answer 30 min, resolve 1 hr 30 min · Low: resolve 120 hr",
    ]);
    const plain = policy({ escalations: [full.escalations[0]!, full.escalations[0]!] });
    expect(policySummary(plain, names, t, "en")).toEqual(["Every ticket · Round the clock · 2 escalation steps", ""]);
    expect(policySummary(policy({ calendar_id: "gone" }), names, t, "en")[0]).toBe("Every ticket · —");
  });
});

describe("moving and failures", () => {
  it.each<[number, -1 | 1, string[]]>([
    [0, 1, ["b", "a", "c"]],
    [2, -1, ["a", "c", "b"]],
    [0, -1, ["a", "b", "c"]],
    [2, 1, ["a", "b", "c"]],
  ])("moving %i by %i gives %j", (index, by, ids) => {
    expect(movedIds(["a", "b", "c"], index, by)).toEqual(ids);
  });

  it.each<[string, unknown, string, string | undefined]>([
    ["a refused setting", new ApiError(422, "sla_invalid", "targets.urgent"), "sla.invalid", "targets.urgent"],
    ["a taken name", new ApiError(409, "name_taken", "x"), "sla.nameTaken", undefined],
    ["a used calendar", new ApiError(409, "calendar_in_use", "x"), "sla.calendarInUse", undefined],
    ["a conflict", new ApiError(409, "version_conflict", "x"), "sla.stale", undefined],
    ["a 412 with another code", new ApiError(412, "unknown", "Precondition Failed"), "sla.stale", undefined],
    ["a code named like an object property", new ApiError(400, "constructor", "x"), "sla.failed", undefined],
    ["another code", new ApiError(500, "internal", "x"), "sla.failed", undefined],
    ["no ApiError", new TypeError("Failed to fetch"), "sla.failed", undefined],
  ])("%s", (_, error, key, detail) => {
    expect(slaProblem(error)).toEqual(detail === undefined ? { key } : { key, detail });
  });
});
