import i18next, { type TFunction } from "i18next";
import { initTexts } from "@/i18n";
import { formatFileSize } from "@/ui";
import { formatBytes, formatHoursMinutes, formatMonthHeading, formatRelative, formatSlaDuration, monthHeadings } from "./format";
import { listTitle, offeredOrders, purgeDays, slaOf, statusMode, statusOptions, ticketListParams, ticketState } from "./params";

let t: TFunction;
beforeAll(async () => {
  await initTexts("en");
  t = i18next.t.bind(i18next);
});

describe("ticketListParams", () => {
  it.each([
    ["view mine without status or search", ["mine", undefined, {}, false, false], { view: "mine", stage: "active" }],
    ["a text search sends no stage", ["all", undefined, { q: "invoice" }, false, false], { view: "all", q: "invoice" }],
    ["a contact search sends no stage", ["all", undefined, { contact: "a@b.test" }, false, false], { view: "all", contact: "a@b.test" }],
    ["a done list drops status open", ["all", "open", {}, false, true], { view: "all", stage: "done" }],
    ["a done list keeps status closed", ["all", "closed", {}, false, true], { view: "all", status: "closed" }],
    ["status any is not sent and sets no stage", ["all", "any", {}, false, false], { view: "all" }],
    ["a status replaces the stage", ["unassigned", "new", {}, false, false], { view: "unassigned", status: "new" }],
    ["the sent list has no stage", ["all", undefined, { sent: true }, false, false], { view: "all", sent: true }],
    ["the trash drops order due", ["all", undefined, { order: "due" }, true, false], { view: "all", trash: true }],
    ["the trash keeps order relevance", ["all", undefined, { order: "relevance", q: "x" }, true, false], { view: "all", order: "relevance", q: "x", trash: true }],
    ["empty and undefined filters are left out", ["all", undefined, { tag: "", mailbox: undefined, overdue: false }, false, false], { view: "all", stage: "active", overdue: false }],
  ] as const)("%s", (_, args, expected) => {
    const [view, status, filters, trash, done] = args;
    expect(ticketListParams(view, status, filters, trash, done)).toEqual(expected);
  });

  it("keeps view, status, stage, filters, trash in that order", () => {
    expect(Object.keys(ticketListParams("all", "open", { tag: "vip", q: "x" }, true, false))).toEqual(["view", "status", "tag", "q", "trash"]);
  });
});

describe("listTitle", () => {
  const names = new Map([
    ["g1", "Support"],
    ["g2", "Sales"],
  ]);
  it.each([
    [{ view: "all" }, "All tickets"],
    [{ view: "mine" }, "Mine"],
    [{ view: "all", trash: true }, "Trash"],
    [{ view: "mine", done: true }, "Done"],
    [{ view: "all", group: "none" }, "No group"],
    [{ view: "all", groups: "g1" }, "Support"],
    [{ view: "unassigned", groups: "g1,g2,g3" }, "Unassigned — Support and 2 more"],
    [{ view: "all", groups: "gx", newsletters: true }, "Newsletters — Groups"],
    [{ view: "all", listName: "VIP", sent: true }, "VIP"],
  ] as const)("%j", (input, expected) => {
    expect(listTitle({ groupNames: names, ...input }, t)).toBe(expected);
  });
});

describe("status select", () => {
  it.each([
    ["work", ["In progress", "Any", "New", "Open", "Pending", "Resolved", "Closed"]],
    ["done", ["All done", "Resolved", "Closed"]],
    ["search", ["Any", "New", "Open", "Pending", "Resolved", "Closed"]],
  ] as const)("offers in %s mode", (mode, labels) => {
    expect(statusOptions(mode, t).map((option) => option.label)).toEqual(labels);
  });

  it.each([
    [{ textSearch: false }, "work"],
    [{ done: true, textSearch: true }, "done"],
    [{ trash: true, textSearch: false }, "search"],
    [{ sent: true, textSearch: false }, "search"],
    [{ textSearch: true }, "search"],
  ] as const)("mode of %j is %s", (flags, mode) => {
    expect(statusMode(flags)).toBe(mode);
  });
});

describe("offered sort orders", () => {
  it.each([
    [undefined, false, ["updated", "due", "sender", "subject"]],
    ["refund", false, ["updated", "relevance", "due", "sender", "subject"]],
    ["refund", true, ["updated", "relevance"]],
    ["  ", true, ["updated"]],
  ] as const)("q %j, trash %s", (q, trash, orders) => {
    expect(offeredOrders(q, trash)).toEqual(orders);
  });
});

describe("ticket state", () => {
  it.each([
    ["resolved", null, "done"],
    ["closed", "u1", "done"],
    ["pending", null, "waiting"],
    ["new", "u1", "working"],
    ["new", null, "none"],
    ["open", null, "working"],
  ] as const)("%s assigned to %s is %s", (status, assignee, state) => {
    expect(ticketState(status, assignee)).toBe(state);
  });
});

describe("SLA", () => {
  const now = Date.parse("2024-03-10T12:00:00Z");
  it.each([
    [59, 59, "soon"],
    [0, 0, "soon"],
    [60, 60, "soon"],
    [61, 61, "later"],
    [-(2 * 1440 + 3 * 60), -(2 * 1440 + 3 * 60), "overdue"],
  ])("due in %s minutes", (offset, minutes, mark) => {
    expect(slaOf(new Date(now + offset * 60_000).toISOString(), now)).toEqual({ minutes, mark });
  });

  it("rounds to whole minutes", () => {
    expect(slaOf(new Date(now + 89_000).toISOString(), now)?.minutes).toBe(1);
    expect(slaOf("not a date", now)).toBeNull();
  });

  it.each([
    [2 * 1440 + 3 * 60, "en", "2 days 3 hr"],
    [3 * 60 + 5, "en", "3 hr 5 min"],
    [0, "en", "0 min"],
    [1440, "de", "1 Tg."],
  ])("formatSlaDuration(%s, %s)", (minutes, language, text) => {
    expect(formatSlaDuration(minutes, language)).toBe(text);
  });

  it("formatHoursMinutes leaves days out", () => {
    expect(formatHoursMinutes(1440 + 61, "en")).toBe("25 hr 1 min");
  });
});

describe("purge days", () => {
  const now = Date.parse("2024-03-10T12:00:00Z");
  it.each([
    [1.2, 2],
    [1, 1],
    [0.01, 1],
    [-3, 0],
  ])("%s days ahead read as %s", (days, count) => {
    expect(purgeDays(new Date(now + days * 86_400_000).toISOString(), now)).toBe(count);
  });
});

describe("month headings", () => {
  const rows = ["2024-03-20T10:00:00Z", "2024-03-02T10:00:00Z", "2024-02-28T10:00:00Z"];
  it("open every month under order updated or none", () => {
    expect([...monthHeadings(rows, "updated").keys()]).toEqual([0, 2]);
    expect([...monthHeadings(rows, undefined).keys()]).toEqual([0, 2]);
  });
  it("are left out under another order", () => {
    expect(monthHeadings(rows, "subject").size).toBe(0);
  });
  it("go to the first row with a date, in local time", () => {
    // 23:30 UTC on the last of February is already March in Berlin.
    expect([...monthHeadings([null, "2024-02-29T23:30:00Z", "2024-03-01T08:00:00Z"], "updated").keys()]).toEqual([1]);
  });
});

describe("cached formats", () => {
  it.each([0, 512, 1024, 1536, 10 * 1024, 5.25 * 1024 * 1024, 3 * 1024 ** 3, 5000 * 1024 ** 3])("write %s bytes as the kit does", (bytes) => {
    for (const language of ["en", "ru", "de"]) expect(formatBytes(bytes, language)).toBe(formatFileSize(bytes, language));
  });

  it("write month headings with a capital letter", () => {
    expect(formatMonthHeading(Date.parse("2024-03-05T10:00:00Z"), "ru")).toBe("Март 2024");
    expect(formatMonthHeading(Date.parse("2024-03-05T10:00:00Z"), "de")).toBe("März 2024");
  });

  it.each([
    [30_000, "now"],
    [5 * 60_000, "5 minutes ago"],
    [3 * 3_600_000, "3 hours ago"],
  ])("write %s ms ago as %s", (ago, text) => {
    const now = Date.parse("2024-03-10T12:00:00Z");
    expect(formatRelative(now - ago, "en", now)).toBe(text);
  });

  it("write yesterday as a word and older days as dates", () => {
    const now = new Date(2024, 2, 10, 12).getTime();
    expect(formatRelative(new Date(2024, 2, 9, 8).getTime(), "en", now)).toBe("Yesterday");
    expect(formatRelative(new Date(2024, 2, 3, 8).getTime(), "de", now)).toBe("03.03.");
    expect(formatRelative(new Date(2023, 11, 3, 8).getTime(), "de", now)).toBe("03.12.2023");
  });
});
