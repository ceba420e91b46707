// Runs under TZ=Europe/Berlin (see vite.config.ts): clocks go forward on 29 March 2026 and back on
// 25 October 2026, so a day there is 23 or 25 hours long.
import { describe, expect, it } from "vitest";
import { conditionsToDraft, draftToConditions, emptyDraft } from "./conditions";

describe("filter conditions", () => {
  it("runs in the zone with both switches", () => {
    expect(new Date(2026, 0, 15).getTimezoneOffset()).toBe(-60);
    expect(new Date(2026, 6, 15).getTimezoneOffset()).toBe(-120);
  });

  // Stored → draft (checked in part) → stored again.
  it.each([
    ["an unmanaged key is kept", { view: "all", tag: "return", stage: "active" }, { kind: "active" }],
    ["trash", { view: "mine", trash: true }, { kind: "trash", view: "mine" }],
    ["newsletters", { view: "all", newsletters: true }, { kind: "newsletters" }],
    ["sent", { view: "unassigned", sent: true }, { kind: "sent", view: "unassigned" }],
    ["done", { view: "all", stage: "done" }, { kind: "done" }],
    ["any", { view: "all" }, { kind: "any" }],
    ["flags both ways", { view: "all", unread: true, has_attachments: false, overdue: true, has_notes: false, unsent: true },
      { flags: { unread: true, has_attachments: false, overdue: true, has_notes: false, unsent: true } }],
    ["lists", { view: "all", statuses: "new,pending,closed", priorities: "high,urgent" }, {}],
    ["day counts", { view: "all", active_days: 7, created_days: 3650 }, { activeDays: "7", createdDays: "3650" }],
    ["texts, mailbox, direction", { view: "all", q: "refund", subject: "Order", contact: "a@b.test", mailbox: "m1", direction: "in" },
      { mailbox: "m1", direction: "in" }],
    ["a day across the spring switch", { view: "all", from: "2026-03-28T23:00:00.000Z", until: "2026-03-29T22:00:00.000Z" },
      { active: { from: "2026-03-29", until: "2026-03-29" } }],
    ["a day across the autumn switch", { view: "all", created_after: "2026-10-24T22:00:00.000Z", created_before: "2026-10-25T23:00:00.000Z" },
      { created: { from: "2026-10-25", until: "2026-10-25" } }],
    ["a week over the spring switch", { view: "all", from: "2026-03-25T23:00:00.000Z", until: "2026-04-01T22:00:00.000Z" },
      { active: { from: "2026-03-26", until: "2026-04-01" } }],
  ])("%s", (_, stored, draftPart) => {
    const draft = conditionsToDraft(stored);
    expect(draft).toMatchObject(draftPart);
    expect(draftToConditions(draft, stored)).toEqual(stored);
  });

  it("writes lists in their fixed order, trims texts and drops what does not count", () => {
    const draft = {
      ...emptyDraft(),
      statuses: new Set(["closed", "new"]),
      priorities: new Set(["urgent", "low"]),
      texts: { q: "  refund  ", subject: "   ", contact: "" },
      activeDays: "0",
      createdDays: "ten",
    };
    expect(draftToConditions(draft, {})).toEqual({ view: "all", statuses: "new,closed", priorities: "low,urgent", q: "refund" });
    expect(draftToConditions({ ...emptyDraft(), activeDays: "-3", createdDays: "2.5" }, {})).toEqual({ view: "all" });
  });

  it("replaces every managed key, even ones the draft leaves empty", () => {
    const stored = { view: "mine", stage: "done", unread: true, statuses: "open", q: "x", from: "2026-01-01T00:00:00.000Z", keep: [1, 2] };
    expect(draftToConditions(emptyDraft(), stored)).toEqual({ view: "all", keep: [1, 2] });
  });

  it.each([
    ["the spring switch", "2026-03-29", "2026-03-28T23:00:00.000Z", "2026-03-29T22:00:00.000Z"],
    ["the autumn switch", "2026-10-25", "2026-10-24T22:00:00.000Z", "2026-10-25T23:00:00.000Z"],
    ["the last day of a year", "2026-12-31", "2026-12-30T23:00:00.000Z", "2026-12-31T23:00:00.000Z"],
  ])("a one-day window on %s runs from local midnight to the next", (_, day, start, end) => {
    const draft = { ...emptyDraft(), active: { from: day, until: day }, created: { from: day, until: day } };
    expect(draftToConditions(draft, {})).toEqual({ view: "all", from: start, until: end, created_after: start, created_before: end });
  });

  it("reads trash before newsletters before sent before the stage", () => {
    expect(conditionsToDraft({ trash: true, newsletters: true, sent: true, stage: "done" }).kind).toBe("trash");
    expect(conditionsToDraft({ newsletters: true, sent: true, stage: "done" }).kind).toBe("newsletters");
    expect(conditionsToDraft({ sent: true, stage: "done" }).kind).toBe("sent");
    expect(conditionsToDraft({ trash: false, stage: "done" }).kind).toBe("done");
  });

  it("starts a new filter with any and all", () => {
    expect(conditionsToDraft(undefined)).toEqual(emptyDraft());
  });
});
