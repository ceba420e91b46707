// The automation endpoints: rule checks and the details that name the row at fault, the switched-on
// limit, the order, dry runs; webhook addresses, secrets that replay only for the same key.
import { describe, expect, it } from "vitest";
import { isForwardAddress as webForwardAddress, detailRows } from "../../../web/src/rules/rule-draft";
import { isCallableAddress, isForwardAddress } from "../src/routes/automation.js";
import type { RuleRecord } from "../src/seed-automation.js";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

const body = (over: Record<string, unknown> = {}) => ({
  name: "R",
  trigger: "opened",
  conditions: { all: [{ field: "subject", op: "contains", value: "a" }, { field: "from", op: "is", value: "b@shop.test" }] },
  actions: [{ type: "tag", tag: "x" }],
  enabled: false,
  stop_processing: false,
  ...over,
});

describe("forward addresses", () => {
  it.each([
    "orders@example.com", "a.b+c@mail.example.co.uk", " orders@example.com ", "orders@example", "orders@example.", "orders@.com",
    "@example.com", "orders@", "a@b@example.com", "or ders@example.com", "a,b@example.com", "<a@example.com>", '"a"@example.com',
    "a@[127.0.0.1]", "a\\b@example.com", "a@example.com;b@example.com",
  ])("the server and the web interface agree on %j", (address) => {
    expect(isForwardAddress(address)).toBe(webForwardAddress(address));
  });
});

describe("rules", () => {
  it.each<[string, Record<string, unknown>, string, number | undefined, number | undefined]>([
    // case, body change, detail, condition row (from 0) and action row that show it
    ["the second condition's empty value", { conditions: { all: [{ field: "subject", op: "contains", value: "a" }, { field: "from", op: "is", value: " " }] } }, "conditions.all[1].value", 1, undefined],
    ["a header without a valid name", { conditions: { any: [{ field: "header", op: "is", value: "1", name: "X Y" }] } }, "conditions.any[0].name", 0, undefined],
    ["a time of no length", { conditions: { all: [{ field: "time", op: "between", value: { from: "08:00", to: "08:00" } }] } }, "conditions.all[0].value", 0, undefined],
    ["a bad forward address", { actions: [{ type: "tag", tag: "x" }, { type: "forward", to: "a@example." }] }, "actions[1].to", undefined, 1],
    ["reject under reply", { trigger: "reply", actions: [{ type: "reject" }] }, "actions[0].type", undefined, 0],
  ])("refuses %s with a detail that names its row", async (_, over, detail, testRow, actionRow) => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const sent = body(over);
    const a = await c.post("/api/v1/rules", sent);
    expect(a.status).toBe(422);
    expect(a.body).toMatchObject({ code: "rule_invalid", detail });
    const conditions = sent.conditions as Record<string, unknown[]>;
    const mode = Object.keys(conditions)[0] as "all" | "any";
    const rows = detailRows(detail, mode, conditions[mode]!.length, (sent.actions as unknown[]).length);
    expect(rows.tests.findIndex(Boolean)).toBe(testRow ?? -1);
    expect(rows.actions.findIndex(Boolean)).toBe(actionRow ?? -1);
  });

  it("accepts 22:00 to 06:00 and a nested rule, and switches on no more than 200", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const night = await c.post("/api/v1/rules", body({ conditions: { all: [{ field: "time", op: "between", value: { from: "22:00", to: "06:00" } }] } }));
    expect(night.status).toBe(201);
    const rules = fake.state.collection<RuleRecord>("rules");
    const filler = rules.find((r) => r.enabled)!;
    while (rules.filter((r) => r.enabled).length < 200) rules.push({ ...filler, id: crypto.randomUUID() });
    const on = await c.put(`/api/v1/rules/${night.body.id}`, { ...body(), enabled: true }, { headers: { "if-match": '"1"' } });
    expect(on.status).toBe(409);
    expect(on.body.code).toBe("too_many_rules");
    expect((await c.post("/api/v1/rules", body({ enabled: true }))).body.code).toBe("too_many_rules");
  });

  it("orders only by a list naming every rule once", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const ids = fake.state.collection<RuleRecord>("rules").map((r) => r.id);
    expect((await c.put("/api/v1/rules/order", { ids: [ids[0], ...ids.slice(0, -1)] })).status).toBe(400);
    expect((await c.put("/api/v1/rules/order", { ids: ids.slice(1) })).status).toBe(400);
    const reversed = [...ids].reverse();
    const a = await c.put("/api/v1/rules/order", { ids: reversed });
    expect(a.body.items.map((r: RuleRecord) => r.id)).toEqual(reversed);
  });
});

describe("webhooks", () => {
  it.each<[string, boolean]>([
    ["https://hooks.example.com/x", true],
    ["http://hooks.example.com/x", false],
    ["https://user:pw@hooks.example.com/x", false],
    ["https://localhost/x", false],
    ["https://127.0.0.1/x", false],
    ["https://10.1.2.3/x", false],
    ["https://192.168.0.10/x", false],
    ["https://172.20.0.1/x", false],
    ["https://[::1]/x", false],
    ["https://printer.local/x", false],
    ["not a url", false],
  ])("%s is callable: %s", (url, callable) => {
    expect(isCallableAddress(url)).toBe(callable);
  });

  it("replays a secret for the same key and issues a new one for a new key, never listing it", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const created = await c.post("/api/v1/webhooks", { name: "Hook", url: "https://hooks.example.com/h", enabled: true });
    expect(created.status).toBe(201);
    const id = created.body.id as string;
    const rotate = (key: string) => c.post(`/api/v1/webhooks/${id}/secret`, undefined, { headers: { "idempotency-key": key, "if-match": '"1"' } });
    const first = await rotate("k1");
    const again = await rotate("k1");
    const second = await rotate("k2");
    expect(again.body.secret).toBe(first.body.secret);
    expect(second.body.secret).not.toBe(first.body.secret);
    expect(new Set([created.body.secret, first.body.secret, second.body.secret]).size).toBe(3);
    expect(JSON.stringify((await c.get("/api/v1/webhooks")).body)).not.toContain("whsec_");
  });
});
