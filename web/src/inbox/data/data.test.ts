import i18next, { type TFunction } from "i18next";
import { initTexts } from "@/i18n";
import { flattenGroups, groupTree, groupWithDescendants, type TicketGroup } from "./groups";
import { groupsForView, listMode, openedView, stateOfView, viewFilters, viewName, viewTree, type SavedView } from "./views";

let t: TFunction;
beforeAll(async () => {
  await initTexts("en");
  t = i18next.t.bind(i18next);
});

const group = (id: string, parent: string | null, position: number, name: string): TicketGroup => ({ id, parent_id: parent, position, name, color: null });

const groups = [
  group("b", null, 1, "Billing"),
  group("s", null, 0, "Support"),
  group("r", "s", 0, "Returns"),
  group("a", "s", 0, "Approvals"),
  group("w", "r", 0, "Warranty"),
  group("o", "missing", 0, "Orphan"),
  group("c", null, 0, "Claims"),
];

describe("groups", () => {
  it("orders children by position, then by name, and leaves out groups whose parent is missing", () => {
    const flat = flattenGroups(groupTree(groups, "en")).map(({ group: g, depth }) => `${depth}:${g.name}`);
    expect(flat).toEqual(["0:Claims", "0:Support", "1:Approvals", "1:Returns", "2:Warranty", "0:Billing"]);
  });

  it("compares names in the language's collation", () => {
    const list = [group("1", null, 0, "Zoll"), group("2", null, 0, "Änderung"), group("3", null, 0, "Bestellung")];
    expect(groupTree(list, "de").map((node) => node.group.name)).toEqual(["Änderung", "Bestellung", "Zoll"]);
  });

  it.each([
    ["s", ["s", "r", "a", "w"]],
    ["r", ["r", "w"]],
    ["w", ["w"]],
    ["unknown", ["unknown"]],
  ])("groupWithDescendants(%s)", (id, ids) => {
    expect([...groupWithDescendants(groupTree(groups, "en"), id)].sort()).toEqual([...ids].sort());
  });
});

const view = (overrides: Partial<SavedView>): SavedView => ({
  id: "v",
  parent_id: null,
  position: 0,
  name: "",
  builtin: null,
  icon: null,
  conditions: {},
  group_ids: [],
  group_policy: "keep",
  counted: false,
  highlight_unread: false,
  ...overrides,
});

describe("views", () => {
  it.each([
    [{ name: "VIP" }, "VIP"],
    [{ builtin: "mine" as const }, "Mine"],
    [{ builtin: "mine" as const, name: null }, "Mine"],
    [{ builtin: "all" as const }, "All tickets"],
    [{ builtin: "trash" as const }, "Trash"],
    [{ builtin: "overdue" as const }, "Overdue"],
    [{}, ""],
    [{ name: null }, ""],
  ])("viewName of %j is %j", (overrides, name) => {
    expect(viewName(view(overrides), t)).toBe(name);
  });

  it("keeps the server's order for equal positions", () => {
    const tree = viewTree([view({ id: "x", position: 1 }), view({ id: "y", position: 0 }), view({ id: "z", position: 1 }), view({ id: "c", parent_id: "x" })]);
    expect(tree.map((node) => node.view.id)).toEqual(["y", "x", "z"]);
    expect(tree[1]!.children.map((node) => node.view.id)).toEqual(["c"]);
  });

  it.each([
    [{ view: "mine" }, { view: "mine", status: "any" }],
    [{ view: "all", stage: "done" }, { view: "all", done: true }],
    [{ view: "all", trash: true }, { view: "all", trash: true }],
    [{ view: "unassigned", status: "new", tag: "vip" }, { view: "unassigned", status: "new" }],
    [{ view: "weird", stage: "active" }, { view: "all" }],
  ])("stateOfView of %j", (conditions, state) => {
    expect(stateOfView(view({ conditions }))).toEqual(state);
  });

  it("viewFilters keeps the extra conditions without nulls", () => {
    expect(viewFilters(view({ conditions: { view: "all", stage: "active", tag: "vip", mailbox: null, overdue: false } }))).toEqual({ tag: "vip", overdue: false });
  });

  it.each([
    ["keep", ["g1"], ["g2"], "g9", "g9"],
    ["always", ["g1", "g2"], [], "g9", "g1,g2"],
    ["always", [], [], "g9", undefined],
    ["if_different", ["g1", "g2"], ["g2", "g1"], "g9", "g9"],
    ["if_different", ["g1"], ["g2"], "g9", "g1"],
  ] as const)("group policy %s", (policy, own, previous, current, expected) => {
    expect(groupsForView(view({ group_policy: policy, group_ids: own }), view({ group_ids: previous }), current)).toBe(expected);
  });

  it.each([
    ["keep holds the tickets without a group", "keep", ["g1"], { group: "none" }, { group: "none" }],
    ["keep holds the chosen groups", "keep", ["g1"], { groups: "g8,g9" }, { groups: "g8,g9" }],
    ["if_different with the same groups holds the tickets without a group", "if_different", ["g2"], { group: "none" }, { group: "none" }],
    ["always replaces the tickets without a group", "always", ["g1"], { group: "none" }, { groups: "g1" }],
    ["keep without a selection sets none", "keep", ["g1"], {}, {}],
  ] as const)("opening a view: %s", (_, policy, own, selection, groups) => {
    const opened = view({ id: "v2", group_policy: policy, group_ids: own, conditions: { view: "mine" } });
    expect(openedView(opened, view({ group_ids: ["g2"] }), selection)).toEqual({ view: "mine", status: "any", filter: "v2", ...groups });
  });

  it.each([
    [{ view: "mine", trash: true, done: true }, "trash"],
    [{ view: "mine", newsletters: true }, "newsletters"],
    [{ view: "mine", sent: true }, "sent"],
    [{ view: "mine", done: true }, "done"],
    [{ view: "unassigned" }, "unassigned"],
  ])("listMode of %j", (state, mode) => {
    expect(listMode(state)).toBe(mode);
  });
});
