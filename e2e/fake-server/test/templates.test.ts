import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { SEED_TEMPLATES } from "../src/seed-templates.js";
import { inProcess } from "./helpers.js";

const slot = "<p>{{reply.body}}</p>";

describe("reply templates", () => {
  it("creates, replaces with If-Match and refuses a stale version, a taken name and a second slot", async () => {
    const c = await inProcess().signedIn(SEED_USERS.admin);
    const listed = (await c.get("/api/v1/reply-templates")).body;
    expect(listed.templates.map((t: { name: string }) => t.name)).toEqual([SEED_TEMPLATES.friendly.name, SEED_TEMPLATES.formal.name]);
    expect(listed.defaults).toEqual([]);

    const body = { name: " Short ", body_html: `<p>Hi</p>${slot}`, body_text: "Hi\n\n{{reply.body}}" };
    const created = await c.post("/api/v1/reply-templates", body);
    expect([created.status, created.body.name, created.body.version]).toEqual([201, "Short", 1]);
    const id = created.body.id as string;
    const taken = await c.put(`/api/v1/reply-templates/${id}`, { ...body, name: "FRIENDLY REPLY" }, { headers: { "if-match": '"1"' } });
    expect([taken.status, taken.body.code]).toEqual([409, "name_taken"]);
    const twice = await c.put(`/api/v1/reply-templates/${id}`, { ...body, body_html: slot + slot }, { headers: { "if-match": '"1"' } });
    expect(twice.status).toBe(400);
    const outside = await c.post("/api/v1/reply-templates", { ...body, name: "Loose", body_html: "<div>{{reply.body}}</div>" });
    expect(outside.status).toBe(400);
    const replaced = await c.put(`/api/v1/reply-templates/${id}`, { ...body, name: "Shorter" }, { headers: { "if-match": '"1"' } });
    expect([replaced.status, replaced.body.version]).toEqual([200, 2]);
    const stale = await c.put(`/api/v1/reply-templates/${id}`, body, { headers: { "if-match": '"1"' } });
    expect([stale.status, stale.body.code]).toEqual([412, "version_conflict"]);
    expect((await c.delete(`/api/v1/reply-templates/${id}`, { headers: { "if-match": '"2"' } })).status).toBe(204);
  });

  it("keeps an assigned template from deletion and guards defaults by their expected version", async () => {
    const c = await inProcess().signedIn(SEED_USERS.admin);
    const first = await c.put("/api/v1/reply-template-defaults", { scope: "global", target_id: null, template_id: SEED_TEMPLATES.friendly.id, expected_version: 0 });
    expect(first.body).toEqual({ scope: "global", target_id: null, template_id: SEED_TEMPLATES.friendly.id, version: 1 });
    const inUse = await c.delete(`/api/v1/reply-templates/${SEED_TEMPLATES.friendly.id}`, { headers: { "if-match": '"1"' } });
    expect([inUse.status, inUse.body.code]).toEqual([409, "template_in_use"]);

    const group = ((await c.get("/api/v1/ticket-groups")).body.groups as { id: string }[])[0]!.id;
    const assign = (templateId: string | null, expected: number) =>
      c.put("/api/v1/reply-template-defaults", { scope: "group", target_id: group, template_id: templateId, expected_version: expected });
    expect((await assign(SEED_TEMPLATES.formal.id, 0)).body).toEqual({ scope: "group", target_id: group, template_id: SEED_TEMPLATES.formal.id, version: 1 });
    expect((await assign(SEED_TEMPLATES.friendly.id, 0)).status).toBe(412);
    expect((await assign(null, 1)).status).toBe(200);
    expect((await c.get("/api/v1/reply-templates")).body.defaults.some((d: { target_id: string }) => d.target_id === group)).toBe(false);

    const global = await c.put("/api/v1/reply-template-defaults", { scope: "global", target_id: null, template_id: null, expected_version: 1 });
    expect(global.status).toBe(200);
    expect((await c.delete(`/api/v1/reply-templates/${SEED_TEMPLATES.friendly.id}`, { headers: { "if-match": '"1"' } })).status).toBe(204);
  });

  it("is for those who may edit templates", async () => {
    const c = await inProcess().signedIn(SEED_USERS.agent);
    expect((await c.get("/api/v1/reply-templates")).status).toBe(403);
  });
});

describe("text blocks", () => {
  it("lists own and shared blocks, searches, filters by category and lists the categories", async () => {
    const agent = await inProcess().signedIn(SEED_USERS.agent);
    const names = async (path: string) => ((await agent.get(path)).body.items as { name: string }[]).map((b) => b.name);
    expect(await names("/api/v1/text-blocks")).toEqual([SEED_TEMPLATES.blocks.returns, SEED_TEMPLATES.blocks.shipping, SEED_TEMPLATES.blocks.thanks]);
    expect(await names("/api/v1/text-blocks?q=PATIENCE")).toEqual([SEED_TEMPLATES.blocks.thanks]);
    expect(await names("/api/v1/text-blocks?category=Returns")).toEqual([SEED_TEMPLATES.blocks.returns]);
    expect((await agent.get("/api/v1/text-blocks/categories")).body).toEqual({ categories: ["Greetings", "Returns"] });
    const admin = await inProcess().signedIn(SEED_USERS.admin);
    expect(((await admin.get("/api/v1/text-blocks")).body.items as { shared: boolean }[]).every((b) => b.shared)).toBe(true);
  });

  it("creates, replaces and deletes with versions; a shared block is an administrator's", async () => {
    const fake = inProcess();
    const agent = await fake.signedIn(SEED_USERS.agent);
    const body = { name: "Hello", category: " Greetings ", body_html: "<p>Hello {{customer.name}}</p>", body_text: "Hello {{customer.name}}" };
    expect((await agent.post("/api/v1/text-blocks", { ...body, shared: true })).status).toBe(403);
    const created = await agent.post("/api/v1/text-blocks", { ...body, shared: false });
    expect([created.status, created.body.category, created.body.shared]).toEqual([201, "Greetings", false]);
    expect((await agent.post("/api/v1/text-blocks", { ...body, name: "HELLO", shared: false })).status).toBe(409);
    expect((await agent.post("/api/v1/text-blocks", { ...body, name: "Other", body_text: "{{agent.phone}}", shared: false })).status).toBe(400);
    const path = `/api/v1/text-blocks/${created.body.id}`;
    expect((await agent.put(path, { ...body, name: "Hi" }, { headers: { "if-match": '"1"' } })).body.version).toBe(2);
    expect((await agent.put(path, body, { headers: { "if-match": '"1"' } })).status).toBe(412);
    expect((await agent.delete("/api/v1/text-blocks/block-thanks", { headers: { "if-match": '"1"' } })).status).toBe(403);
    expect((await agent.delete(path, { headers: { "if-match": '"2"' } })).status).toBe(204);
  });
});
