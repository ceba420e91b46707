import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("saved searches", () => {
  it("lists one's own and shared searches, refuses a taken name and deletes only with the current version", async () => {
    const fake = inProcess();
    const agent = await fake.signedIn(SEED_USERS.agent);
    const names = async () => ((await agent.get("/api/v1/saved-searches?limit=50")).body.items as { name: string }[]).map((s) => s.name);
    expect(await names()).toEqual(["My refunds", "Open returns"]);

    const body = { name: "Parcels", query: { view: "all", q: "parcel" }, is_shared: false };
    const created = await agent.post("/api/v1/saved-searches", body);
    expect(created.status).toBe(201);
    expect(created.body).toMatchObject({ name: "Parcels", version: 1, is_shared: false });
    expect((await agent.post("/api/v1/saved-searches", { ...body, name: " parcels " })).body.code).toBe("name_taken");
    // Sharing needs its own right; an agent holds none.
    expect((await agent.post("/api/v1/saved-searches", { ...body, name: "Team", is_shared: true })).status).toBe(403);

    const id = created.body.id as string;
    expect((await agent.delete(`/api/v1/saved-searches/${id}`, { headers: { "if-match": '"2"' } })).status).toBe(412);
    expect((await agent.delete(`/api/v1/saved-searches/${id}`, { headers: { "if-match": '"1"' } })).status).toBe(204);
    expect((await agent.get(`/api/v1/saved-searches/${id}`)).status).toBe(404);

    // A colleague's private search is not visible; a shared one may not be deleted by others.
    const mira = await fake.signedIn(SEED_USERS.agent2);
    const mine = fake.state.collection<{ id: string; name: string }>("savedSearches").find((s) => s.name === "My refunds")!;
    expect((await mira.get(`/api/v1/saved-searches/${mine.id}`)).status).toBe(404);
    const shared = fake.state.collection<{ id: string; name: string }>("savedSearches").find((s) => s.name === "Open returns")!;
    expect((await mira.delete(`/api/v1/saved-searches/${shared.id}`)).status).toBe(403);
    const lead = await fake.signedIn(SEED_USERS.teamLead);
    expect((await lead.post("/api/v1/saved-searches", { ...body, name: "Shared parcels", is_shared: true })).status).toBe(201);
  });
});

describe("group access entries", () => {
  it("puts, replaces and deletes entries per subject, for administrators only", async () => {
    const fake = inProcess();
    const admin = await fake.signedIn(SEED_USERS.admin);
    const returns = fake.state.data.groups.find((g) => g.name === "Returns")!;
    const mira = fake.state.person(SEED_USERS.agent2)!;
    const list = async () => (await admin.get(`/api/v1/acl?object_type=ticket_group&object_id=${returns.id}`)).body.entries;
    expect(await list()).toEqual([]);
    const entry = { object_type: "ticket_group", object_id: returns.id, subject_type: "user", subject_id: mira.id };
    expect((await admin.put("/api/v1/acl", { ...entry, permissions: ["admin", "read"] })).body.permissions).toEqual(["read", "admin"]);
    await admin.put("/api/v1/acl", { ...entry, permissions: ["reply"] });
    await admin.put("/api/v1/acl", { object_type: "ticket_group", object_id: returns.id, subject_type: "role", subject_role: "agent", permissions: ["read"] });
    expect((await list()).map((e: { permissions: string[] }) => e.permissions)).toEqual([["reply"], ["read"]]);
    expect((await admin.put("/api/v1/acl", { ...entry, permissions: ["own"] })).status).toBe(400);
    expect((await admin.put("/api/v1/acl", { ...entry, permissions: [] })).status).toBe(400);

    const query = new URLSearchParams(entry).toString();
    expect((await admin.delete(`/api/v1/acl?${query}`)).status).toBe(204);
    expect((await admin.delete(`/api/v1/acl?${query}`)).status).toBe(404);
    expect(await list()).toEqual([expect.objectContaining({ subject_role: "agent" })]);

    const agent = await fake.signedIn(SEED_USERS.agent);
    expect((await agent.get(`/api/v1/acl?object_type=ticket_group&object_id=${returns.id}`)).status).toBe(403);
  });
});
