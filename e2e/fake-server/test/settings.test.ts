import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

async function signedIn(email: string) {
  const fake = inProcess();
  const c = fake.client();
  expect((await c.login(email)).status).toBe(200);
  return { fake, c };
}

describe("company settings", () => {
  it("keeps unsent fields, refuses an unknown zone and answers only to the right", async () => {
    const { c } = await signedIn(SEED_USERS.admin);
    const before = (await c.get("/api/v1/tenant/settings")).body;
    const saved = await c.put("/api/v1/tenant/settings", { timezone: "Asia/Tokyo", ai_enabled: false });
    expect(saved.body).toEqual({ ...before, timezone: "Asia/Tokyo", ai_enabled: false });
    expect((await c.put("/api/v1/tenant/settings", { timezone: "Mars/Olympus" })).body.code).toBe("invalid_request");
    expect((await c.put("/api/v1/tenant/settings", { timezone: "UTC", shared_file_days: 91 })).status).toBe(400);

    const agent = (await signedIn(SEED_USERS.agent)).c;
    expect((await agent.get("/api/v1/tenant/settings")).status).toBe(403);
    expect((await agent.get("/api/v1/tenant/trusted-senders")).status).toBe(403);
  });
});

describe("profiles", () => {
  it("replaces against the version, refuses a stale one and a profile still assigned", async () => {
    const { c } = await signedIn(SEED_USERS.admin);
    const listed = (await c.get("/api/v1/profiles")).body;
    expect(listed.catalogue.length).toBeGreaterThan(20);
    expect(listed.builtin.map((b: { role: string }) => b.role)).toEqual(["agent", "team_lead", "admin", "auditor"]);
    const desk = listed.items[0];
    const body = {
      name: "Desk",
      rights: [{ right: "filters.edit", scope: "own" }],
      formats: desk.formats,
      download_extensions: ["pdf"],
      upload_extensions: ["*"],
    };
    const replaced = await c.put(`/api/v1/profiles/${desk.id}`, body, { headers: { "if-match": `"${desk.version}"` } });
    expect(replaced.body).toMatchObject({ name: "Desk", version: desk.version + 1, download_extensions: ["pdf"] });
    const stale = await c.put(`/api/v1/profiles/${desk.id}`, body, { headers: { "if-match": `"${desk.version}"` } });
    expect([stale.status, stale.body.code]).toEqual([412, "version_conflict"]);
    const own = await c.put(`/api/v1/profiles/${desk.id}`, { ...body, rights: [{ right: "sla.edit", scope: "own" }] });
    expect(own.status).toBe(400);
    const inUse = await c.delete(`/api/v1/profiles/${desk.id}`, { headers: { "if-match": `"${desk.version + 1}"` } });
    expect(inUse.body.code).toBe("profile_in_use");
    expect((await c.put(`/api/v1/profiles/${desk.id}/users`, { user_ids: [] })).body.user_ids).toEqual([]);
    expect((await c.delete(`/api/v1/profiles/${desk.id}`, { headers: { "if-match": `"${desk.version + 1}"` } })).status).toBe(204);
  });
});

describe("staff", () => {
  it("keeps the last administrator, refuses a disabled heir and hands tickets to an active one", async () => {
    const { fake, c } = await signedIn(SEED_USERS.admin);
    const admin = fake.state.userByEmail(SEED_USERS.admin)!;
    const aaron = fake.state.userByEmail(SEED_USERS.agent)!;
    const former = fake.state.userByEmail(SEED_USERS.disabled)!;
    const mira = fake.state.userByEmail(SEED_USERS.agent2)!;
    for (const other of fake.state.data.users) if (other.role === "admin" && other.id !== admin.id) other.role = "agent";
    expect((await c.put(`/api/v1/users/${admin.id}/role`, { role: "agent" })).body.code).toBe("own_account");
    expect((await c.post(`/api/v1/users/${admin.id}/disable`, { reassign_to: null })).body.code).toBe("own_account");
    expect((await c.post(`/api/v1/users/${aaron.id}/disable`, { reassign_to: former.id })).body.code).toBe("assignee_unavailable");
    expect((await c.post(`/api/v1/users/${aaron.id}/disable`, { reassign_to: aaron.id })).body.code).toBe("assignee_unavailable");
    const open = fake.state.data.tickets.filter((t) => t.assignee_id === aaron.id && !["resolved", "closed"].includes(t.status));
    const done = await c.post(`/api/v1/users/${aaron.id}/disable`, { reassign_to: mira.id });
    expect(done.body).toMatchObject({ status: "disabled", reassigned: open.length });
    expect(open.every((t) => t.assignee_id === mira.id)).toBe(true);
  });

  it("invites once per address, refuses an address with an account and lists the pending link", async () => {
    const { c } = await signedIn(SEED_USERS.admin);
    expect((await c.post("/api/v1/invitations", { email: SEED_USERS.agent, role: "agent", language: "en" })).body.code).toBe("user_exists");
    await c.post("/api/v1/invitations", { email: "sam@northwind.test", role: "agent", language: "de" });
    await c.post("/api/v1/invitations", { email: "sam@northwind.test", role: "team_lead", language: "de" });
    const listed = (await c.get("/api/v1/invitations")).body.invitations.filter((i: { email: string }) => i.email === "sam@northwind.test");
    expect(listed).toMatchObject([{ role: "team_lead", status: "pending" }]);
    expect((await c.delete(`/api/v1/invitations/${listed[0].id}`)).status).toBe(204);
  });
});
