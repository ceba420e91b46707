import { groupColors } from "../data/groups";
import { groupColorClass, nextGroupsSelection, removeFromGroupsSelection, swatchAfterKey } from "./rules";

const ids = Array.from({ length: 201 }, (_, index) => `00000000-0000-4000-8000-${String(index).padStart(12, "0")}`);

describe("groups selection", () => {
  it.each<[string, string | undefined, string, boolean, string | undefined]>([
    ["a plain press chooses the group alone", "a,b", "c", false, "c"],
    ["a plain press on none chooses none", "a", "none", false, "none"],
    ["several: none toggles on", "a,b", "none", true, "none"],
    ["several: none toggles off", "none", "none", true, undefined],
    ["several: a group after none replaces it", "none", "a", true, "a"],
    ["several: a new group is appended", "a", "b", true, "a,b"],
    ["several: a selected group is removed", "a,b", "a", true, "b"],
    ["several: removing the last clears the selection", "a", "a", true, undefined],
    ["several: from nothing", undefined, "a", true, "a"],
  ])("%s", (_, current, id, several, next) => {
    expect(nextGroupsSelection(current, id, several)).toBe(next);
  });

  it("keeps 200 selected groups as they are, but still removes one of them", () => {
    const full = ids.slice(0, 200).join(",");
    expect(nextGroupsSelection(full, ids[200]!, true)).toBe(full);
    expect(nextGroupsSelection(ids.slice(0, 199).join(","), ids[199]!, true)).toBe(full);
    expect(nextGroupsSelection(full, ids[0]!, true)).toBe(ids.slice(1, 200).join(","));
  });

  it.each<[string | undefined, string, string | undefined]>([
    ["a,b", "a", "b"],
    ["a", "a", undefined],
    ["a,b", "c", "a,b"],
    ["none", "none", undefined],
    ["none", "a", "none"],
    [undefined, "a", undefined],
  ])("removing %j from %j", (current, id, next) => {
    expect(removeFromGroupsSelection(current, id)).toBe(next);
  });
});

describe("group colours", () => {
  it.each([
    ["blue", "group-color-blue"],
    ["gray", "group-color-gray"],
    ["grey", undefined],
    ["BLUE", undefined],
    ["red; background: url(x)", undefined],
    ["__proto__", undefined],
    [null, undefined],
    [7, undefined],
  ])("%j gives the class %j", (color, style) => {
    expect(groupColorClass(color)).toBe(style);
  });

  it.each([
    [0, "ArrowRight", 1],
    [14, "ArrowRight", 0],
    [0, "ArrowLeft", 14],
    [7, "ArrowLeft", 6],
    [2, "ArrowDown", 7],
    [12, "ArrowDown", 2],
    [2, "ArrowUp", 12],
    [9, "ArrowUp", 4],
    [3, "Enter", undefined],
    [3, "Tab", undefined],
  ])("from swatch %i the key %s moves to %j", (index, key, next) => {
    expect(swatchAfterKey(index, key)).toBe(next);
  });

  it("has fifteen colours in a grid of five columns", () => {
    expect(groupColors).toHaveLength(15);
  });
});
