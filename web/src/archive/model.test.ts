import { archiveQuery, hasFilters, localMidnightIso } from "./model";

// The suite runs in Europe/Berlin: both daylight-saving switches are local midnights too.
describe("localMidnightIso", () => {
  it.each([
    ["2026-01-15", "2026-01-14T23:00:00.000Z"],
    ["2026-03-29", "2026-03-28T23:00:00.000Z"],
    ["2026-03-30", "2026-03-29T22:00:00.000Z"],
    ["2026-10-25", "2026-10-24T22:00:00.000Z"],
    ["2026-10-26", "2026-10-25T23:00:00.000Z"],
    ["2026-02-30", null],
    ["2026-1-5", null],
    ["", null],
  ])("turns %j into %j", (value, iso) => {
    expect(localMidnightIso(value)).toBe(iso);
  });
});

describe("archiveQuery", () => {
  it.each([
    [{ search: "", from: "", until: "" }, {}],
    [{ search: "   ", from: "", until: "" }, {}],
    [{ search: "  invoice 42 ", from: "", until: "" }, { q: "invoice 42" }],
    [{ search: "", from: "2026-03-29", until: "2026-03-30" }, { from: "2026-03-28T23:00:00.000Z", until: "2026-03-29T22:00:00.000Z" }],
    [{ search: "", from: "garbage", until: "" }, {}],
  ])("sends %j as %j", (filters, query) => {
    expect(archiveQuery(filters)).toEqual(query);
    expect(hasFilters(filters)).toBe(Object.keys(query).length > 0);
  });
});
