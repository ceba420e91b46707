import { addRecentSearch, clearRecentSearches, readRecentSearches } from "@/start/recent-searches";
import type { InboxState } from "../state";
import { backspaceKey, enterKey, isValidPeriod, pickGroup, pickNoGroup, removeGroup, removeTerm, withPeriod, type BoxFilters, type Facet } from "./filters";
import { canonicalQuery, isSavedSearchInEffect, openedSavedSearch, savedQueryOf, stateOfSavedQuery } from "./saved-query";

const g1 = "11111111-1111-4111-8111-111111111111";
const g2 = "22222222-2222-4222-8222-222222222222";

describe("Enter in the search box", () => {
  it.each<[string, Facet | undefined, BoxFilters, string, ReturnType<typeof enterKey>]>([
    ["a word without a facet becomes a term", undefined, {}, " refund ", { kind: "term", filters: { q: "refund" }, text: " refund " }],
    ["a second word becomes a second line", undefined, { q: "refund" }, "parcel", { kind: "term", filters: { q: "refund\nparcel" }, text: "parcel" }],
    ["a term already there changes nothing", undefined, { q: "refund" }, "refund", { kind: "term", filters: { q: "refund" }, text: "refund" }],
    ["a blank text changes nothing", undefined, { q: "refund" }, "   ", { kind: "term", filters: { q: "refund" }, text: "   " }],
    ["subject takes the trimmed value", "subject", { q: "a" }, " invoice 7 ", { kind: "filters", filters: { q: "a", subject: "invoice 7" } }],
    ["an empty subject removes it", "subject", { subject: "old" }, "  ", { kind: "filters", filters: {} }],
    ["contact takes the value", "contact", {}, "anna@", { kind: "filters", filters: { contact: "anna@" } }],
    ["an empty contact removes it", "contact", { contact: "x" }, "", { kind: "filters", filters: {} }],
    ...(["group", "assignee", "tag", "mailbox", "direction", "has_attachments", "overdue", "period"] as const).map(
      (facet): [string, Facet, BoxFilters, string, ReturnType<typeof enterKey>] => [`facet ${facet} ignores Enter`, facet, { q: "a" }, "text", { kind: "none" }],
    ),
  ])("%s", (_, facet, filters, text, outcome) => {
    expect(enterKey(filters, facet, text)).toEqual(outcome);
  });
});

describe("Backspace in the empty input", () => {
  it.each<[string, BoxFilters, BoxFilters | undefined]>([
    ["the last term goes first", { q: "one\ntwo", contact: "c" }, { q: "one", contact: "c" }],
    ["the only term goes", { q: "one" }, {}],
    ["then contact", { contact: "c", subject: "s", tag: "t" }, { subject: "s", tag: "t" }],
    ["then subject", { subject: "s", tag: "t" }, { tag: "t" }],
    ["then tag", { tag: "t", assignee: "u" }, { assignee: "u" }],
    ["then assignee", { assignee: "u", group: "none" }, { group: "none" }],
    ["then group", { group: "none", mailbox: "m" }, { mailbox: "m" }],
    ["then mailbox", { mailbox: "m", direction: "in" }, { direction: "in" }],
    ["then direction", { direction: "out", has_attachments: false }, { has_attachments: false }],
    ["then attachments, even when false", { has_attachments: false, overdue: true }, { overdue: true }],
    ["then overdue", { overdue: false, from: "2025-03-10T00:00:00Z" }, { from: "2025-03-10T00:00:00Z" }],
    ["then from", { from: "2025-03-10T00:00:00Z", until: "2025-03-12T00:00:00Z" }, { until: "2025-03-12T00:00:00Z" }],
    ["then until", { until: "2025-03-12T00:00:00Z" }, {}],
    ["groups and order are not removed", { groups: g1, order: "due" }, undefined],
    ["nothing set", {}, undefined],
  ])("%s", (_, filters, next) => {
    expect(backspaceKey(filters)).toEqual(next);
  });
});

describe("chips and picks", () => {
  it("removes only the chosen term or group", () => {
    expect(removeTerm({ q: "a\nb\nc" }, "b")).toEqual({ q: "a\nc" });
    expect(removeGroup({ groups: `${g1},${g2}` }, g1)).toEqual({ groups: g2 });
    expect(removeGroup({ groups: g1, q: "x" }, g1)).toEqual({ q: "x" });
  });

  it.each<[string, BoxFilters, string, BoxFilters]>([
    ["adds a group and drops no group", { group: "none" }, g1, { groups: g1 }],
    ["appends a second group", { groups: g1 }, g2, { groups: `${g1},${g2}` }],
    ["an already selected group becomes the only one", { groups: `${g1},${g2}` }, g2, { groups: g2 }],
  ])("group facet: %s", (_, filters, id, next) => {
    expect(pickGroup(filters, id)).toEqual(next);
  });

  it("No group replaces the groups", () => {
    expect(pickNoGroup({ groups: `${g1},${g2}`, q: "x" })).toEqual({ group: "none", q: "x" });
  });
});

describe("period", () => {
  it.each([
    ["2025-03-10", "2025-03-10", false],
    ["2025-03-11", "2025-03-10", false],
    ["2025-03-10", "2025-03-11", true],
    ["2025-03-10", "", true],
    ["", "2025-03-10", true],
    ["", "", true],
  ])("from %j until %j is valid: %s", (from, until, valid) => {
    expect(isValidPeriod(from, until)).toBe(valid);
  });

  it("applies the dates at UTC midnight; an empty field removes its bound", () => {
    expect(withPeriod({ q: "x", until: "2025-01-01T00:00:00Z" }, "2025-03-10", "")).toEqual({ q: "x", from: "2025-03-10T00:00:00Z" });
  });
});

describe("saved searches", () => {
  it.each<[string, InboxState, Record<string, unknown>]>([
    ["a plain list stores its active stage", { view: "mine" }, { view: "mine", stage: "active" }],
    ["a status is stored as such", { view: "all", status: "open", tag: "vip", ticket: g1, saved: g2 }, { view: "all", tag: "vip", status: "open" }],
    ["a text search stores no stage", { view: "all", q: "refund" }, { view: "all", q: "refund" }],
    ["a done list stores stage done", { view: "all", done: true, order: "due" }, { view: "all", order: "due", stage: "done" }],
    ["the trash stores neither", { view: "all", trash: true, status: "any" }, { view: "all", trash: true }],
  ])("savedQueryOf: %s", (_, state, query) => {
    expect(savedQueryOf(state)).toEqual(query);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["no view is all, no stage is any status", { q: "x" }, { view: "all", q: "x", status: "any" }],
    ["stage done without status is the done list", { view: "mine", stage: "done" }, { view: "mine", done: true }],
    ["a status wins over the stage", { view: "all", stage: "done", status: "closed" }, { view: "all", status: "closed" }],
    ["nulls, unknown directions and orders are dropped", { view: "all", stage: "active", tag: null, direction: "sideways", order: "random" }, { view: "all" }],
    ["valid direction and order are kept", { stage: "active", direction: "out", order: "sender" }, { view: "all", direction: "out", order: "sender" }],
  ])("stateOfSavedQuery: %s", (_, query, state) => {
    expect(stateOfSavedQuery(query)).toEqual(state);
  });

  it.each<InboxState>([
    { view: "mine" },
    { view: "all", status: "any", q: "refund\nparcel", tag: "vip" },
    { view: "all", done: true, groups: `${g1},${g2}`, order: "due" },
    { view: "unassigned", status: "pending", direction: "in", has_attachments: false, overdue: true },
    { view: "all", trash: true, order: "relevance" },
    { view: "all", newsletters: true, from: "2025-03-10T00:00:00Z" },
  ])("a saved state opens as the same list: %j", (state) => {
    const opened = openedSavedSearch({ id: g2, query: savedQueryOf(state) });
    expect(opened.saved).toBe(g2);
    expect(savedQueryOf(opened)).toEqual(savedQueryOf(state));
    expect(isSavedSearchInEffect(opened, savedQueryOf(state))).toBe(true);
  });

  it("is in effect whatever the order of the stored keys, and not once narrowed", () => {
    const query = { tag: "vip", stage: "active", view: "mine" };
    const reordered = { view: "mine", stage: "active", tag: "vip" };
    expect(canonicalQuery(query)).toBe(canonicalQuery(reordered));
    const opened = openedSavedSearch({ id: g2, query });
    expect(isSavedSearchInEffect(opened, reordered)).toBe(true);
    expect(isSavedSearchInEffect({ ...opened, assignee: g1 }, query)).toBe(false);
    expect(isSavedSearchInEffect({ ...opened, status: "open" }, query)).toBe(false);
  });

  it("a stored query goes through the address's own validation", () => {
    const opened = openedSavedSearch({ id: g2, query: { view: "inbox", groups: "  ", trash: true, order: "due", done: true } });
    // The validator names every key; the refused ones are left undefined.
    expect(Object.fromEntries(Object.entries(opened).filter(([, value]) => value !== undefined))).toEqual({
      view: "all",
      status: "any",
      saved: g2,
      trash: true,
    });
  });
});

describe("recent searches", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it.each([
    ["one character", "a", []],
    ["two characters", "ab", ["ab"]],
    ["2,048 characters", "x".repeat(2048), ["x".repeat(2048)]],
    ["2,049 characters", "x".repeat(2049), []],
    ["a NUL character", "re\0fund", []],
    ["spaces around", "  refund  ", ["refund"]],
  ])("%s", (_, text, kept) => {
    addRecentSearch(text, "u1");
    expect(readRecentSearches("u1")).toEqual(kept);
  });

  it("moves a repeated search to the front and lets the ninth push out the oldest", () => {
    for (const text of ["s1", "s2", "s3"]) addRecentSearch(text, "u1");
    addRecentSearch("s1", "u1");
    expect(readRecentSearches("u1")).toEqual(["s1", "s3", "s2"]);
    for (let n = 4; n <= 9; n += 1) addRecentSearch(`s${n}`, "u1");
    expect(readRecentSearches("u1")).toEqual(["s9", "s8", "s7", "s6", "s5", "s4", "s1", "s3"]);
  });

  it("survives a storage that throws", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => addRecentSearch("refund", "u1")).not.toThrow();
    expect(readRecentSearches("u1")).toEqual([]);
    expect(() => clearRecentSearches()).not.toThrow();
  });

  it("reading removes the old shared key; clearing removes every scoped key and nothing else", () => {
    localStorage.setItem("corvane.search.recent", '["old"]');
    addRecentSearch("mine", "u1");
    addRecentSearch("theirs", "u 2");
    expect(localStorage.getItem("corvane.search.recent")).toBeNull();
    expect(localStorage.getItem("corvane.search.recent.u%202")).toBe('["theirs"]');
    localStorage.setItem("corvane.search.recent", '["old"]');
    localStorage.setItem("corvane.search.recently", "other");
    clearRecentSearches();
    expect(readRecentSearches("u1")).toEqual([]);
    expect(readRecentSearches("u 2")).toEqual([]);
    expect(localStorage.getItem("corvane.search.recent")).toBeNull();
    expect(localStorage.getItem("corvane.search.recently")).toBe("other");
  });
});
