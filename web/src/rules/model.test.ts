import {
  actionToServer,
  actionWithType,
  actionsFromServer,
  conditionForField,
  conditionToServer,
  conditionWithOp,
  conditionsFromServer,
  conditionsToServer,
  type ConditionDraft,
} from "./model";

const draft = (over: Partial<ConditionDraft>): ConditionDraft => ({ field: "subject", op: "contains", value: "", to: "", name: "", values: [], ...over });

describe("reading server conditions", () => {
  const test = (over: Record<string, unknown>) => ({ field: "subject", op: "contains", value: "refund", ...over });

  it.each<[string, unknown, unknown]>([
    ["a bare test as mode all", test({}), { mode: "all", tests: [draft({ value: "refund" })] }],
    ["the all form", { all: [test({})] }, { mode: "all", tests: [draft({ value: "refund" })] }],
    ["the any form", { any: [test({}), test({ field: "from", op: "ends_with", value: "@shop.test" })] }, {
      mode: "any",
      tests: [draft({ value: "refund" }), draft({ field: "from", op: "ends_with", value: "@shop.test" })],
    }],
    ["an empty list", { all: [] }, { mode: "all", tests: [] }],
    ["a flag true", test({ field: "has_attachment", op: "is", value: true }), { mode: "all", tests: [draft({ field: "has_attachment", op: "is", value: "true" })] }],
    ["a flag false", test({ field: "newsletter", op: "is", value: false }), { mode: "all", tests: [draft({ field: "newsletter", op: "is", value: "false" })] }],
    ["a time", test({ field: "time", op: "between", value: { from: "22:00", to: "06:00" } }), {
      mode: "all",
      tests: [draft({ field: "time", op: "between", value: "22:00", to: "06:00" })],
    }],
    ["a text list", test({ op: "one_of", value: ["a", "b"] }), { mode: "all", tests: [draft({ op: "one_of", value: "a, b", values: ["a", "b"] })] }],
    ["a choice list", test({ field: "weekday", op: "one_of", value: ["sat", "sun"] }), {
      mode: "all",
      tests: [draft({ field: "weekday", op: "one_of", value: "sat, sun", values: ["sat", "sun"] })],
    }],
    ["a choice is", test({ field: "spf", op: "is", value: "fail" }), { mode: "all", tests: [draft({ field: "spf", op: "is", value: "fail" })] }],
    ["a header with its name", test({ field: "header", op: "is", value: "1", name: "X-Priority" }), {
      mode: "all",
      tests: [draft({ field: "header", op: "is", value: "1", name: "X-Priority" })],
    }],
    ["matches", test({ op: "matches", value: "^re:" }), { mode: "all", tests: [draft({ op: "matches", value: "^re:" })] }],
  ])("reads %s", (_, value, expected) => {
    expect(conditionsFromServer(value)).toEqual(expected);
  });

  it.each<[string, unknown]>([
    ["nothing", null],
    ["a list at the top", [test({})]],
    ["an unknown field", test({ field: "size" })],
    ["an unknown operator", test({ op: "near" })],
    ["two keys", { all: [test({})], any: [test({})] }],
    ["another key", { none: [test({})] }],
    ["a list that is no list", { all: test({}) }],
    ["one bad test among good ones", { all: [test({}), test({ op: "near" })] }],
    ["a nested group", { all: [{ any: [test({})] }] }],
    ["a flag with a text", test({ field: "has_attachment", op: "is", value: "true" })],
    ["a flag with contains", test({ field: "newsletter", op: "contains", value: true })],
    ["a time without between", test({ field: "time", op: "is", value: { from: "08:00", to: "09:00" } })],
    ["a time without its end", test({ field: "time", op: "between", value: { from: "08:00" } })],
    ["a header without a name", test({ field: "header", op: "is", value: "1" })],
    ["a choice field with contains", test({ field: "dkim", op: "contains", value: "pass" })],
    ["a list with is", test({ op: "is", value: ["a"] })],
    ["a list holding a number", test({ op: "one_of", value: ["a", 1] })],
    ["a text with one_of", test({ op: "one_of", value: "a, b" })],
    ["a number value", test({ value: 5 })],
  ])("cannot read %s", (_, value) => {
    expect(conditionsFromServer(value)).toBeUndefined();
  });
});

describe("writing conditions", () => {
  it.each<[string, ConditionDraft, unknown]>([
    ["a flag as a boolean", draft({ field: "has_attachment", op: "is", value: "false" }), { field: "has_attachment", op: "is", value: false }],
    ["a time as from and to", draft({ field: "time", op: "between", value: "22:00", to: "06:00" }), { field: "time", op: "between", value: { from: "22:00", to: "06:00" } }],
    ["a typed list split, empty items dropped", draft({ op: "one_of", value: "a, ,b,, c " }), { field: "subject", op: "one_of", value: ["a", "b", "c"] }],
    ["the ticked choices in their order", draft({ field: "weekday", op: "one_of", value: "sun, mon", values: ["sun", "mon"] }), { field: "weekday", op: "one_of", value: ["sun", "mon"] }],
    ["a header with its name", draft({ field: "header", op: "contains", value: "x", name: "X-Mailer" }), { field: "header", op: "contains", value: "x", name: "X-Mailer" }],
    ["a text as it is", draft({ op: "ends_with", value: " @shop.test" }), { field: "subject", op: "ends_with", value: " @shop.test" }],
    // What the person typed wins over a list read earlier.
    ["an edited text list, not the stale one", draft({ op: "one_of", value: "a, c", values: ["a", "b"] }), { field: "subject", op: "one_of", value: ["a", "c"] }],
    ["an untouched list with a comma in an item", draft({ op: "one_of", value: "a,b, c", values: ["a,b", "c"] }), { field: "subject", op: "one_of", value: ["a,b", "c"] }],
  ])("writes %s", (_, value, expected) => {
    expect(conditionToServer(value)).toEqual(expected);
  });

  it.each<[string, unknown]>([
    ["a bare test", { field: "from", op: "is", value: "a@shop.test" }],
    ["the any form", { any: [{ field: "status", op: "one_of", value: ["open", "pending"] }, { field: "newsletter", op: "is", value: true }] }],
    ["a time and a header", { all: [{ field: "time", op: "between", value: { from: "08:00", to: "17:00" } }, { field: "header", op: "matches", value: ".", name: "X-A" }] }],
    ["a text list", { all: [{ field: "tag", op: "one_of", value: ["vip", "b2b"] }] }],
  ])("reads, writes and reads %s to the same", (_, value) => {
    const read = conditionsFromServer(value)!;
    const written = conditionsToServer(read.mode, read.tests);
    expect(Object.keys(written)).toEqual([read.mode]);
    expect(conditionsFromServer(written)).toEqual(read);
  });
});

describe("resets", () => {
  it.each<[string, ConditionDraft]>([
    ["has_attachment", draft({ field: "has_attachment", op: "is", value: "true" })],
    ["time", draft({ field: "time", op: "between", value: "08:00", to: "17:00" })],
    ["spf", draft({ field: "spf", op: "is", value: "pass" })],
    ["weekday", draft({ field: "weekday", op: "is", value: "mon" })],
    ["header", draft({ field: "header", op: "contains", value: "", name: "" })],
    ["from", draft({ field: "from", op: "contains", value: "" })],
  ])("choosing %s starts its default test", (field, expected) => {
    expect(conditionForField(field as ConditionDraft["field"])).toEqual(expected);
  });

  it("a new operator drops the chosen list and puts a choice field back to its first choice", () => {
    expect(conditionWithOp(draft({ field: "status", op: "one_of", value: "open, closed", values: ["open", "closed"] }), "is")).toEqual(
      draft({ field: "status", op: "is", value: "new" }),
    );
    expect(conditionWithOp(draft({ op: "one_of", value: "a, b", values: ["a", "b"] }), "contains")).toEqual(draft({ op: "contains", value: "a, b" }));
  });

  it("a new action type empties the value", () => {
    expect(actionWithType({ type: "tag", value: "vip" }, "forward")).toEqual({ type: "forward", value: "" });
  });
});

describe("actions", () => {
  it.each<[string, unknown, unknown]>([
    ["every kind", [
      { type: "assign", user: "u1" }, { type: "group", group: "g1" }, { type: "status", status: "pending" },
      { type: "priority", priority: "high" }, { type: "tag", tag: "vip" }, { type: "untag", tag: "new" },
      { type: "autoreply", body: "Thanks" }, { type: "forward", to: "a@b.test" }, { type: "webhook", webhook: "w1" },
      { type: "template", template: "t1" }, { type: "sla", policy: "p1" }, { type: "reject" }, { type: "notify", to: "admins" },
    ], [
      { type: "assign", value: "u1" }, { type: "group", value: "g1" }, { type: "status", value: "pending" },
      { type: "priority", value: "high" }, { type: "tag", value: "vip" }, { type: "untag", value: "new" },
      { type: "autoreply", value: "Thanks" }, { type: "forward", value: "a@b.test" }, { type: "webhook", value: "w1" },
      { type: "template", value: "t1" }, { type: "sla", value: "p1" }, { type: "reject", value: "" }, { type: "notify", value: "admins" },
    ]],
    ["an unknown kind", [{ type: "tag", tag: "a" }, { type: "close" }], undefined],
    ["a numeric id", [{ type: "assign", user: 7 }], undefined],
    ["a missing value", [{ type: "group" }], undefined],
    ["no list", { type: "tag", tag: "a" }, undefined],
  ])("reads %s", (_, value, expected) => {
    expect(actionsFromServer(value)).toEqual(expected);
  });

  it.each<[string, Parameters<typeof actionToServer>[0], unknown]>([
    ["reject with its type alone", { type: "reject", value: "ignored" }, { type: "reject" }],
    ["untag under tag", { type: "untag", value: "vip" }, { type: "untag", tag: "vip" }],
    ["autoreply under body", { type: "autoreply", value: "Hi" }, { type: "autoreply", body: "Hi" }],
    ["sla under policy", { type: "sla", value: "p1" }, { type: "sla", policy: "p1" }],
    ["notify under to", { type: "notify", value: "team" }, { type: "notify", to: "team" }],
  ])("writes %s", (_, value, expected) => {
    expect(actionToServer(value)).toEqual(expected);
  });
});
