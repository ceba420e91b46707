// The members of the answers that the screens read, and the change-feed entries that writes leave.
import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

function openTicket(fake: ReturnType<typeof inProcess>) {
  return fake.state.data.tickets.find((t) => !t.trash && !["resolved", "closed"].includes(t.status))!;
}

describe("answers as the screens read them", () => {
  it("names no built-in list: the page names it by its kind", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const views = (await c.get("/api/v1/ticket-filters")).body.filters as { name: string | null; builtin: string | null }[];
    expect(views.filter((v) => v.builtin !== null).every((v) => v.name === null)).toBe(true);
    expect(views.filter((v) => v.builtin === null).map((v) => v.name)).toEqual(["Urgent returns"]);
  });

  it("gives the site's company, without a sign-in address elsewhere unless it has one", async () => {
    const fake = inProcess();
    const anonymous = fake.client();
    expect((await anonymous.get("/api/v1/auth/company")).body).toEqual({ id: expect.any(String), name: "Northwind Trading" });
    fake.state.data.company.site_login_url = "https://login.example.com/";
    expect((await anonymous.get("/api/v1/auth/company")).body.site_login_url).toBe("https://login.example.com/");
  });

  it("lists the signed-in devices with their client kind, device label and the current one", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const admin = fake.state.userByEmail(SEED_USERS.admin)!;
    fake.state.createFamily(admin.id, "corvane-desktop", "WORKSTATION-7");
    fake.state.createFamily(admin.id, "corvane-mobile", null);
    const { sessions } = (await c.get("/api/v1/auth/sessions")).body;
    expect(sessions).toEqual([
      { id: expect.any(String), client: "web", created_at: expect.any(String), current: true },
      { id: expect.any(String), client: "desktop", device_label: "WORKSTATION-7", created_at: expect.any(String), current: false },
      { id: expect.any(String), client: "mobile", created_at: expect.any(String), current: false },
    ]);
    expect((await c.delete(`/api/v1/auth/sessions/${sessions[1].id}`)).status).toBe(204);
    expect((await c.get("/api/v1/auth/sessions")).body.sessions).toHaveLength(2);
  });

  it("lists profiles as items with the people they hold, and gives each person the formats and file lists of theirs", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const { items } = (await c.get("/api/v1/profiles")).body;
    expect(items).toEqual([expect.objectContaining({ name: "Support desk", user_ids: [fake.state.userByEmail(SEED_USERS.agent2)!.id] })]);
    const formats = { new: "html", reply: "auto", forward: "auto" };
    for (const email of [SEED_USERS.agent2, SEED_USERS.agent]) {
      const mine = (await (await fake.signedIn(email)).get("/api/v1/profiles/mine")).body;
      expect(mine).toMatchObject({ formats, download_extensions: ["*"], upload_extensions: ["*"] });
    }
  });

  it("keeps a reply draft as the composer sent it and lists it under items with its author", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = openTicket(fake);
    const payload = { body_text: "Dear customer", template_id: null, visibility: "team", to: ["a@example.com"], cc: [], bcc: [], attachments: [] };
    const saved = await c.put(`/api/v1/tickets/${t.id}/drafts/mine`, payload, { headers: { "if-none-match": "*" } });
    expect(saved.status).toBe(200);
    expect(saved.body.version).toBe(1);
    const me = fake.state.userByEmail(SEED_USERS.agent)!.id;
    const { items } = (await (await fake.signedIn(SEED_USERS.agent2)).get(`/api/v1/tickets/${t.id}/drafts`)).body;
    expect(items).toEqual([{ ...payload, id: expect.any(String), author_id: me, version: 1, updated_at: expect.any(String) }]);
  });

  it("gives the ticket card its team and the SLA clocks", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = fake.state.data.tickets.find((x) => x.sla_due_at !== null && !x.trash)!;
    const card = (await c.get(`/api/v1/tickets/${t.id}`)).body;
    expect(card.ticket).toHaveProperty("team_id", null);
    expect(card.sla).toEqual({
      policy_name: expect.any(String),
      first_response: { state: expect.stringMatching(/^(running|met|breached)$/), due_at: t.sla_due_at, met_at: expect.toSatisfy((v) => v === null || typeof v === "string"), breached_at: expect.toSatisfy((v) => v === null || typeof v === "string") },
      resolution: { state: expect.stringMatching(/^(running|paused|met|breached)$/), due_at: t.sla_due_at, breached_at: expect.toSatisfy((v) => v === null || typeof v === "string") },
    });
  });

  it("changes a ticket's team and tags, and refuses tags that do not fit", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = openTicket(fake);
    const team = fake.state.data.teams[0]!;
    const patch = (body: unknown) => c.patch(`/api/v1/tickets/${t.id}`, body, { headers: { "if-match": `"${t.version}"` } });
    expect((await patch({ team_id: team.id })).body.ticket.team_id).toBe(team.id);
    expect((await patch({ tags: ["return", "vip"] })).body.ticket.tags).toEqual(["return", "vip"]);
    expect((await patch({ tags: ["x".repeat(51)] })).status).toBe(400);
    expect((await patch({ team_id: "no-such-team" })).status).toBe(400);
    expect(t.tags).toEqual(["return", "vip"]);
  });

  it.each([
    ["closed", "open", 200],
    ["closed", "resolved", 409],
    ["resolved", "pending", 409],
    ["resolved", "closed", 200],
    ["new", "pending", 200],
    ["open", "new", 409],
    ["pending", "pending", 200],
  ])("moves a %s ticket to %s with %i", async (from, to, status) => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = openTicket(fake);
    t.status = from as typeof t.status;
    const a = await c.patch(`/api/v1/tickets/${t.id}`, { status: to }, { headers: { "if-match": `"${t.version}"` } });
    expect(a.status).toBe(status);
    if (status === 409) expect(a.body.code).toBe("invalid_transition");
    expect(t.status).toBe(status === 200 ? to : from);
  });

  it("leaves the ticket as it was when one member of a change is refused", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = openTicket(fake);
    t.priority = "low";
    const before = { ...t };
    const a = await c.patch(`/api/v1/tickets/${t.id}`, { priority: "urgent", group_id: "no-such-group" });
    expect(a.status).toBe(400);
    expect([t.priority, t.version]).toEqual([before.priority, before.version]);
  });

  it("renames a group and moves it, but never below itself", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const groups = fake.state.data.groups;
    const top = groups.find((g) => g.parent_id === null && groups.some((x) => x.parent_id === g.id))!;
    const child = groups.find((g) => g.parent_id === top.id)!;
    const other = groups.find((g) => g.parent_id === null && g.id !== top.id)!;
    const patch = (id: string, body: unknown) => c.patch(`/api/v1/ticket-groups/${id}`, body);
    expect((await patch(top.id, { name: " Returns " })).body).toMatchObject({ id: top.id, name: "Returns" });
    expect((await patch(top.id, { parent_id: child.id })).status).toBe(400);
    expect((await patch(top.id, { parent_id: top.id })).status).toBe(400);
    expect((await patch(child.id, { parent_id: other.id })).body.parent_id).toBe(other.id);
    expect((await patch(child.id, { parent_id: null })).body.parent_id).toBeNull();
  });

  it("searches the customers' companies and renames one under its version", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const found = (await c.get("/api/v1/companies?q=logistics&limit=20")).body;
    expect(found).toEqual({ items: [{ id: expect.any(String), name: "Example Logistics GmbH", version: 1 }], next_cursor: null });
    const id = found.items[0].id;
    const rename = (name: string, version: number) => c.patch(`/api/v1/companies/${id}`, { name }, { headers: { "if-match": `"${version}"` } });
    expect((await rename("  Example Freight GmbH ", 1)).body).toEqual({ id, name: "Example Freight GmbH", version: 2 });
    expect((await rename("Stale", 1)).status).toBe(412);
    expect((await c.get("/api/v1/auth/company")).body.name).toBe("Northwind Trading");
  });
});

describe("writes in the change feed", () => {
  it("reports a ticket moved to the trash as deleted and a restore as a change", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const start = (await c.get("/api/v1/changes")).body.state;
    const t = openTicket(fake);
    const trashed = await c.delete(`/api/v1/tickets/${t.id}`, { headers: { "if-match": `"${t.version}"` } });
    expect(trashed.status).toBe(200);
    const restored = await c.post(`/api/v1/tickets/${t.id}/restore`, undefined, { headers: { "if-match": `"${trashed.body.version}"` } });
    expect(restored.status).toBe(200);
    expect((await c.get(`/api/v1/changes?since=${start}`)).body.changes).toEqual([
      { object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id },
      { object_type: "ticket", object_id: t.id, op: "update", ticket_id: t.id },
    ]);
  });
});
