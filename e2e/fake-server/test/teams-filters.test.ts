import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("teams", () => {
  it("creates, replaces with the current version and deletes; refuses a taken name and a team still in use", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const agent = fake.state.person(SEED_USERS.agent)!;
    const created = await admin.post("/api/v1/teams", { name: " Returns ", member_ids: [agent.id] });
    expect(created.status).toBe(201);
    expect(created.body).toMatchObject({ name: "Returns", member_ids: [agent.id], version: 1 });
    expect(agent.team_ids).toContain(created.body.id);
    expect((await admin.post("/api/v1/teams", { name: "first line", member_ids: [] })).body.code).toBe("name_taken");
    const id = created.body.id as string;
    expect((await admin.put(`/api/v1/teams/${id}`, { name: "Returns", member_ids: [] }, { headers: { "if-match": '"2"' } })).status).toBe(412);
    expect((await admin.put(`/api/v1/teams/${id}`, { name: "Returns", member_ids: [] }, { headers: { "if-match": '"1"' } })).body.version).toBe(2);
    expect(agent.team_ids).not.toContain(id);
    fake.state.data.tickets[0]!.team_id = id;
    expect((await admin.delete(`/api/v1/teams/${id}`)).body.code).toBe("team_in_use");
    fake.state.data.tickets[0]!.team_id = null;
    expect((await admin.delete(`/api/v1/teams/${id}`, { headers: { "if-match": '"2"' } })).status).toBe(204);
    const lead = await fake.signedIn(SEED_USERS.teamLead);
    expect((await lead.post("/api/v1/teams", { name: "Mine", member_ids: [] })).status).toBe(403);
  });
});

describe("ticket groups", () => {
  it("creates at the end of its siblings, refuses a taken name, and hands a deleted group's children to its parent", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const support = fake.state.data.groups.find((g) => g.name === "Support")!;
    const created = await admin.post("/api/v1/ticket-groups", { name: "Refunds", parent_id: support.id });
    expect(created.body).toMatchObject({ parent_id: support.id, position: 2 });
    expect((await admin.post("/api/v1/ticket-groups", { name: "returns", parent_id: support.id })).status).toBe(409);
    expect((await admin.post("/api/v1/ticket-groups", { name: "x".repeat(101), parent_id: null })).status).toBe(400);
    expect((await admin.post("/api/v1/ticket-groups", { name: "😀".repeat(100), parent_id: null })).status).toBe(201);
    const returns = fake.state.data.groups.find((g) => g.name === "Returns")!;
    expect((await admin.delete(`/api/v1/ticket-groups/${support.id}`)).status).toBe(204);
    expect(returns.parent_id).toBeNull();
  });
});

describe("ticket filters", () => {
  it("moves a filter to an index among its new siblings, never below itself, with the current version", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const byName = (name: string) => fake.state.data.views.find((v) => v.name === name || v.builtin === name)!;
    const order = (parent: string | null) =>
      fake.state.data.views.filter((v) => v.parent_id === parent).sort((a, b) => a.position - b.position).map((v) => v.name ?? v.builtin);
    const urgent = byName("Urgent returns");
    const move = (id: string, body: unknown, version: number) =>
      admin.post(`/api/v1/ticket-filters/${id}/move`, body, { headers: { "if-match": `"${version}"` } });
    expect((await move(urgent.id, { parent_id: null, index: 1 }, 1)).status).toBe(200);
    expect(order(null).slice(0, 3)).toEqual(["mine", "Urgent returns", "unassigned"]);
    expect((await move(urgent.id, { parent_id: null, index: 0 }, 1)).status).toBe(412);
    const mine = byName("mine");
    expect((await move(mine.id, { parent_id: urgent.id, index: 0 }, mine.version)).status).toBe(200);
    expect((await move(urgent.id, { parent_id: mine.id, index: 0 }, urgent.version)).status).toBe(400);
    expect(order(urgent.id)).toEqual(["mine"]);
    // Deleting a filter moves the ones below it up to its parent.
    expect((await admin.delete(`/api/v1/ticket-filters/${urgent.id}`, { headers: { "if-match": `"${urgent.version}"` } })).status).toBe(204);
    expect(mine.parent_id).toBeNull();
  });

  it("stores the body as sent and keeps a built-in's kind", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const body = {
      name: "  Parcels ", parent_id: null, position: 9, conditions: { view: "all", q: "parcel" }, group_ids: [], group_policy: "keep",
      roles: ["agent"], team_ids: [], counted: true, icon: "package", highlight_unread: false,
    };
    const created = await admin.post("/api/v1/ticket-filters", body);
    expect(created.body).toMatchObject({ ...body, name: "Parcels", builtin: null, version: 1 });
    const done = fake.state.data.views.find((v) => v.builtin === "done")!;
    const replaced = await admin.put(`/api/v1/ticket-filters/${done.id}`, { ...body, name: null }, { headers: { "if-match": '"1"' } });
    expect(replaced.body).toMatchObject({ builtin: "done", name: null, version: 2 });
  });
});

describe("Arbiscan instructions", () => {
  it("keeps at most one in force and at most 50", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const list = async () => (await admin.get("/api/v1/legal-check-prompts")).body as { items: { id: string; name: string; active: boolean; version: number }[]; builtin: string };
    const first = await list();
    expect(first.builtin).not.toBe("");
    const aside = first.items.find((p) => !p.active)!;
    await admin.put(`/api/v1/legal-check-prompts/${aside.id}`, { name: aside.name, body: "x", active: true }, { headers: { "if-match": '"1"' } });
    expect((await list()).items.filter((p) => p.active).map((p) => p.name)).toEqual([aside.name]);
    expect((await admin.post("/api/v1/legal-check-prompts", { name: "Blank", body: "   ", active: false })).status).toBe(400);
    for (let i = 0; i < 48; i += 1) await admin.post("/api/v1/legal-check-prompts", { name: `P${i}`, body: "x", active: false });
    expect((await admin.post("/api/v1/legal-check-prompts", { name: "One more", body: "x", active: false })).body.code).toBe("too_many_legal_check_prompts");
  });
});
