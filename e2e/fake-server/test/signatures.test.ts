import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

const text = { body_html: "<p>Regards, {{agent.name}}</p>", body_text: "Regards, {{agent.name}}" };

async function admin() {
  const fake = inProcess();
  const c = await fake.signedIn(SEED_USERS.admin);
  const groups = (await c.get("/api/v1/ticket-groups")).body.groups as { id: string; name: string }[];
  const id = (name: string) => groups.find((g) => g.name === name)!.id;
  return { fake, c, id };
}

describe("company signatures", () => {
  it("searches by name, takes the fallback and a group's default from the previous holder, and checks versions", async () => {
    const { c, id } = await admin();
    const [seeded] = (await c.get("/api/v1/signatures")).body.items;
    expect(seeded).toMatchObject({ name: "Northwind support", fallback: true });
    expect((await c.get("/api/v1/signatures?q=NORTH")).body.items).toHaveLength(1);
    expect((await c.get("/api/v1/signatures?q=sales")).body.items).toEqual([]);

    const created = await c.post("/api/v1/signatures", {
      name: " Sales team ",
      ...text,
      ungrouped: false,
      fallback: true,
      groups: [{ group_id: id("Support"), default: true }],
    });
    expect([created.status, created.body.name, created.body.version]).toEqual([201, "Sales team", 1]);
    const previous = (await c.get("/api/v1/signatures?q=northwind")).body.items[0];
    expect(previous).toMatchObject({ fallback: false, version: 2 });
    expect(previous.groups).toContainEqual({ group_id: id("Support"), default: false });

    const body = { ...created.body, name: "Sales" };
    const stale = await c.put(`/api/v1/signatures/${created.body.id}`, body, { headers: { "if-match": '"0"' } });
    expect([stale.status, stale.body.code]).toEqual([412, "version_conflict"]);
    const replaced = await c.put(`/api/v1/signatures/${created.body.id}`, body, { headers: { "if-match": '"1"' } });
    expect([replaced.status, replaced.body.version]).toEqual([200, 2]);
    const removed = await c.delete(`/api/v1/signatures/${created.body.id}`, { headers: { "if-match": '"2"' } });
    expect(removed.status).toBe(204);
  });

  it.each([
    ["an empty text", { name: "A", body_html: "<p><img src='https://x.example/a.png'></p>", body_text: "  " }, 400],
    ["an unknown variable", { name: "A", body_html: "<p>{{agent.phone}}</p>", body_text: "{{agent.phone}}" }, 400],
    ["a blank name", { name: "   ", ...text }, 400],
    ["a name taken in another case", { name: "NORTHWIND SUPPORT", ...text }, 409],
  ])("refuses %s", async (_case, fields, status) => {
    const { c } = await admin();
    const answer = await c.post("/api/v1/signatures", { ungrouped: false, fallback: false, groups: [], ...fields });
    expect(answer.status).toBe(status);
  });

  it("answers only to the right and keeps the required switch with the company settings", async () => {
    const { fake, c } = await admin();
    const agent = await fake.signedIn(SEED_USERS.agent);
    expect((await agent.get("/api/v1/signatures")).status).toBe(403);
    const saved = await c.put("/api/v1/tenant/settings", { timezone: "Europe/Berlin", signature_required: true });
    expect(saved.body.signature_required).toBe(true);
    expect((await c.put("/api/v1/tenant/settings", { timezone: "Europe/Berlin", signature_required: "yes" })).status).toBe(400);
  });
});

describe("single signatures", () => {
  it.each([
    ["own", () => "/api/v1/me/signature"],
    ["mailbox", (mailbox: string) => `/api/v1/mail-accounts/${mailbox}/signature`],
  ])("%s: 404, created once with If-None-Match, then changed only against the current version", async (_kind, pathOf) => {
    const { c, fake } = await admin();
    const path = pathOf(fake.state.data.mailAccounts[0]!.id);
    expect((await c.get(path)).status).toBe(404);
    const created = await c.put(path, text, { headers: { "if-none-match": "*" } });
    expect([created.status, created.body.version]).toEqual([201, 1]);
    const again = await c.put(path, text, { headers: { "if-none-match": "*" } });
    expect(again.status).toBe(412);
    const changed = await c.put(path, { ...text, body_text: "Bye" }, { headers: { "if-match": '"1"' } });
    expect(changed.body).toEqual({ ...text, body_text: "Bye", version: 2 });
    expect((await c.put(path, text, { headers: { "if-match": '"1"' } })).status).toBe(412);
    expect((await c.put(path, { ...text, body_text: "" }, { headers: { "if-match": '"2"' } })).status).toBe(400);
    expect((await c.delete(path, { headers: { "if-match": '"1"' } })).status).toBe(412);
    expect((await c.delete(path, { headers: { "if-match": '"2"' } })).status).toBe(204);
    expect((await c.put(path, text, { headers: { "if-match": '"2"' } })).status).toBe(412);
    expect((await c.get(path)).status).toBe(404);
  });

  it("keeps each person's own signature apart", async () => {
    const { fake, c } = await admin();
    await c.put("/api/v1/me/signature", text, { headers: { "if-none-match": "*" } });
    const agent = await fake.signedIn(SEED_USERS.agent);
    expect((await agent.get("/api/v1/me/signature")).status).toBe(404);
    expect((await agent.get(`/api/v1/mail-accounts/${fake.state.data.mailAccounts[0]!.id}/signature`)).status).toBe(403);
  });
});
