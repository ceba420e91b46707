import { describe, expect, it } from "vitest";
import { dropMarkAt, dropMove, menuMove, type TreeItem } from "./tree-moves";

// a            (0)
//   a1         (0)
//   a2         (1)
//     a2x      (0)
// b            (1)
// c            (2)
// Positions out of list order, to show that siblings are taken by position.
const items: TreeItem[] = [
  { id: "c", parent_id: null, position: 2 },
  { id: "a", parent_id: null, position: 0 },
  { id: "b", parent_id: null, position: 1 },
  { id: "a2", parent_id: "a", position: 1 },
  { id: "a1", parent_id: "a", position: 0 },
  { id: "a2x", parent_id: "a2", position: 0 },
];

describe("menu moves", () => {
  it.each([
    ["b", "up", { parent_id: null, index: 0 }],
    ["a", "up", undefined],
    ["b", "down", { parent_id: null, index: 2 }],
    ["c", "down", undefined],
    ["b", "in", { parent_id: "a", index: 2 }],
    ["a2", "in", { parent_id: "a1", index: 0 }],
    ["a1", "in", undefined],
    ["a", "in", undefined],
    ["a2", "out", { parent_id: null, index: 1 }],
    ["a2x", "out", { parent_id: "a", index: 2 }],
    ["b", "out", undefined],
  ] as const)("%s %s → %j", (id, command, expected) => {
    expect(menuMove(items, id, command)).toEqual(expected);
  });
});

describe("drops", () => {
  it.each([
    ["c", "a", "into", { parent_id: "a", index: 2 }],
    ["a1", "a", "into", { parent_id: "a", index: 1 }],
    ["c", "a2", "before", { parent_id: "a", index: 1 }],
    ["a", "c", "before", { parent_id: null, index: 1 }],
    ["c", "a", "before", { parent_id: null, index: 0 }],
    ["a1", "a2", "before", { parent_id: "a", index: 0 }],
    ["a", "a", "into", undefined],
    ["a", "a2x", "before", undefined],
    ["a", "a1", "into", undefined],
  ] as const)("%s onto %s (%s) → %j", (dragged, target, mark, expected) => {
    expect(dropMove(items, dragged, target, mark)).toEqual(expected);
  });

  it.each([
    [100, "before"],
    [109, "before"],
    [110, "into"],
    [119, "into"],
  ] as const)("a pointer at %d over a row at 100 of 20 pixels marks %s", (y, mark) => {
    expect(dropMarkAt(y, 100, 20)).toBe(mark);
  });
});
