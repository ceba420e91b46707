// The SLA and Afterbuy endpoints: what the settings pages write reads back whole, the order takes every
// id exactly once, a calendar in use stays, tokens are never answered and a group has one connection.
import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("SLA endpoints", () => {
  it("stores a calendar and a policy as sent and refuses a taken name", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const calendar = await c.post("/api/v1/business-calendars", {
      name: " Desk ",
      timezone: "America/New_York",
      hours: { mon: [{ from: "09:00", to: "12:00" }, { from: "13:00", to: "17:00" }] },
      holidays: ["2026-12-25"],
    });
    expect(calendar.status).toBe(201);
    expect(calendar.body).toMatchObject({ name: "Desk", version: 1, hours: { mon: [{ from: "09:00", to: "12:00" }, { from: "13:00", to: "17:00" }] } });
    const policy = {
      name: "Desk policy",
      enabled: true,
      calendar_id: calendar.body.id,
      conditions: { any: [{ field: "mailbox", op: "is", value: "desk@northwind.test" }] },
      targets: { urgent: { first_response_minutes: 90 } },
      escalations: [{ clock: "first_response", offset_minutes: -30, actions: [{ type: "priority", priority: "urgent" }] }],
    };
    const created = await c.post("/api/v1/sla-policies", policy);
    expect(created.status).toBe(201);
    const stored = ((await c.get("/api/v1/sla-policies")).body.items as { id: string }[]).find((p) => p.id === created.body.id);
    expect(stored).toEqual({ id: created.body.id, version: 1, ...policy });
    expect((await c.post("/api/v1/sla-policies", policy)).body.code).toBe("name_taken");
    const bad = await c.post("/api/v1/sla-policies", { ...policy, name: "Other", escalations: [{ ...policy.escalations[0], actions: [{ type: "reject" }] }] });
    expect(bad.body).toMatchObject({ code: "sla_invalid", detail: "escalations[0].actions[0].type" });
  });

  it("takes an order only with every id exactly once", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const ids = ((await c.get("/api/v1/sla-policies")).body.items as { id: string }[]).map((p) => p.id);
    for (const wrong of [ids.slice(1), [ids[0], ...ids.slice(0, -1)], [...ids, "other"]]) {
      const a = await c.put("/api/v1/sla-policies/order", { ids: wrong });
      expect(a.status).toBe(422);
      expect(a.body.code).toBe("sla_invalid");
    }
    const reversed = [...ids].reverse();
    const a = await c.put("/api/v1/sla-policies/order", { ids: reversed });
    expect((a.body.items as { id: string }[]).map((p) => p.id)).toEqual(reversed);
  });

  it("keeps a calendar a policy uses, and refuses a stale version", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const [office] = (await c.get("/api/v1/business-calendars")).body.items as { id: string }[];
    expect((await c.delete(`/api/v1/business-calendars/${office!.id}`, { headers: { "if-match": '"1"' } })).body.code).toBe("calendar_in_use");
    expect((await c.delete(`/api/v1/business-calendars/${office!.id}`, { headers: { "if-match": '"7"' } })).status).toBe(412);
  });

  it("answers 403 without the right", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    expect((await c.get("/api/v1/sla-policies")).status).toBe(403);
    expect((await c.get("/api/v1/afterbuy/connections")).status).toBe(403);
  });
});

describe("Afterbuy endpoints", () => {
  it("never answers tokens and gives a group to one connection only", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const [seeded] = (await c.get("/api/v1/afterbuy/connections")).body.items as { groups: string[] }[];
    const body = { name: "Second", groups: seeded!.groups, partner_token: "p-1", account_token: "a-1" };
    const taken = await c.post("/api/v1/afterbuy/connections", body);
    expect(taken.status).toBe(409);
    expect(taken.body).toMatchObject({ code: "afterbuy_group_taken", detail: "Shop Berlin" });
    const made = await c.post("/api/v1/afterbuy/connections", { ...body, groups: [] });
    expect(made.status).toBe(201);
    const all = JSON.stringify([made.body, (await c.get("/api/v1/afterbuy/connections")).body]);
    expect(all).not.toContain("p-1");
    expect(all).not.toContain("partner-seed");
    expect((await c.post("/api/v1/afterbuy/connections", { ...body, name: "Third", groups: [], partner_token: "p 1" })).body.code).toBe("invalid_request");
  });
});
