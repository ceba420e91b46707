import { describe, expect, it } from "vitest";
import { filterBody, formOf, withFrom, withUntil, type FilterRecord } from "./filter-editor";

const record = (patch: Partial<FilterRecord>): FilterRecord => ({
  id: "f1",
  version: 3,
  parent_id: "p",
  position: 4,
  name: "Returns",
  builtin: null,
  icon: "flag",
  conditions: { view: "all", tag: "return" },
  group_ids: ["g2", "g1"],
  group_policy: "always",
  roles: ["admin", "agent"],
  team_ids: ["t1"],
  counted: true,
  highlight_unread: false,
  ...patch,
});

describe("filter body", () => {
  const all = [record({ id: "a", parent_id: null, position: 2 }), record({ id: "b", parent_id: null, position: 7 }), record({ id: "c", parent_id: "b", position: 9 })];

  it("keeps an existing filter's place, orders roles and groups, and keeps unmanaged conditions", () => {
    const filter = record({});
    expect(filterBody(formOf(filter), filter, all, ["g1", "g2"])).toEqual({
      name: "Returns",
      parent_id: "p",
      position: 4,
      conditions: { view: "all", tag: "return" },
      group_ids: ["g1", "g2"],
      group_policy: "always",
      roles: ["agent", "admin"],
      team_ids: ["t1"],
      counted: true,
      icon: "flag",
      highlight_unread: false,
    });
  });

  it.each([
    ["after the highest top-level position", all, 8],
    ["at 0 in an empty tree", [], 0],
  ])("puts a new filter at the top level %s", (_, list, position) => {
    expect(filterBody(formOf(null), null, list, [])).toMatchObject({ parent_id: null, position, name: null, icon: null, group_policy: "keep", conditions: { view: "all" } });
  });

  it("sends no groups under the keep policy and trims the name to null", () => {
    const filter = record({ name: "x" });
    const form = { ...formOf(filter), policy: "keep" as const, name: "   " };
    expect(filterBody(form, filter, all, ["g1", "g2"])).toMatchObject({ group_ids: [], group_policy: "keep", name: null });
  });

  it("shows an unknown icon as the default and sends it as null", () => {
    const filter = record({ icon: "rocket" });
    expect(formOf(filter).icon).toBe("none");
    expect(filterBody(formOf(filter), filter, all, []).icon).toBeNull();
  });
});

describe("date ranges in the editor", () => {
  it.each([
    ["a later start carries the through date along", withFrom({ from: "2026-03-01", until: "2026-03-05" }, "2026-03-09"), { from: "2026-03-09", until: "2026-03-09" }],
    ["an earlier start leaves it", withFrom({ from: "2026-03-04", until: "2026-03-05" }, "2026-03-01"), { from: "2026-03-01", until: "2026-03-05" }],
    ["a through date before the start is not taken", withUntil({ from: "2026-03-04", until: "2026-03-05" }, "2026-03-01"), { from: "2026-03-04", until: "2026-03-05" }],
    ["clearing works both ways", withUntil(withFrom({ from: "2026-03-04", until: "2026-03-05" }, ""), ""), { from: "", until: "" }],
  ])("%s", (_, got, expected) => {
    expect(got).toEqual(expected);
  });
});
