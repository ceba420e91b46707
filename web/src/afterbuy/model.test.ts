import { ApiError } from "@/public";
import { afterbuyProblem, coveringGroup, toggleGroup, topChosen } from "./model";

// shop ─ shop/returns ─ shop/returns/eu
//      └ shop/orders
// support
const groups = [
  { id: "shop", parent_id: null },
  { id: "returns", parent_id: "shop" },
  { id: "eu", parent_id: "returns" },
  { id: "orders", parent_id: "shop" },
  { id: "support", parent_id: null },
];
const below: Record<string, string[]> = {
  shop: ["shop", "returns", "eu", "orders"],
  returns: ["returns", "eu"],
  eu: ["eu"],
  orders: ["orders"],
  support: ["support"],
};

function press(start: string[], ...ids: string[]): string[] {
  let choice = new Set(start);
  for (const id of ids) choice = toggleGroup(choice, id, new Set(below[id]));
  return [...choice].sort();
}

describe("Afterbuy groups choice", () => {
  it.each([
    [[], ["returns", "orders", "shop"], ["shop"]],
    [[], ["eu", "support", "returns"], ["returns", "support"]],
    [["shop"], ["shop"], []],
    [["shop", "support"], ["support"], ["shop"]],
    [[], ["eu", "eu"], []],
  ])("from %j pressing %j chooses %j", (start, pressed, expected) => {
    expect(press(start, ...pressed)).toEqual(expected);
  });

  it.each([
    [["shop"], "eu", "shop"],
    [["shop", "returns"], "eu", "returns"],
    [["returns"], "orders", null],
    [["shop"], "shop", null],
    [[], "eu", null],
  ])("with %j, %s is covered by %j", (choice, id, expected) => {
    expect(coveringGroup(new Set(choice), groups, id)).toBe(expected);
  });

  it("survives a parent loop in stale data", () => {
    const loop = [
      { id: "a", parent_id: "b" },
      { id: "b", parent_id: "a" },
    ];
    expect(coveringGroup(new Set(["x"]), loop, "a")).toBeNull();
  });

  it.each([
    [["returns", "shop"], ["shop"]],
    [["eu", "support", "orders"], ["eu", "support", "orders"]],
    [["gone", "eu", "returns"], ["gone", "returns"]],
    [[], []],
  ])("the row summary of %j lists %j", (chosen, expected) => {
    expect(topChosen(chosen, groups)).toEqual(expected);
  });
});

describe("Afterbuy problems", () => {
  it.each([
    [new ApiError(422, "afterbuy_refused", "Partner token unknown"), { key: "afterbuy.refused", values: { detail: "Partner token unknown" } }],
    [new ApiError(422, "afterbuy_refused", ""), { key: "afterbuy.refused", values: { detail: "" } }],
    [new ApiError(409, "afterbuy_group_taken", "Shop DE"), { key: "afterbuy.groupTaken", values: { detail: "Shop DE" } }],
    [new ApiError(503, "afterbuy_unavailable", "x"), { key: "afterbuy.unavailable" }],
    [new ApiError(409, "name_taken", "x"), { key: "afterbuy.nameTaken" }],
    [new ApiError(412, "version_conflict", "x"), { key: "afterbuy.stale" }],
    [new ApiError(400, "invalid_request", "x"), { key: "afterbuy.invalid" }],
    [new ApiError(500, "internal", "x"), { key: "afterbuy.failed" }],
    [new ApiError(500, "constructor", "x"), { key: "afterbuy.failed" }],
    [new Error("offline"), { key: "afterbuy.failed" }],
  ])("%s reads %j", (error, expected) => {
    expect(afterbuyProblem(error)).toEqual(expected);
  });
});
