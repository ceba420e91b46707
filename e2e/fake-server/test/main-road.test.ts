import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("seeded main road", () => {
  it("has a company, staff in every role, groups, views, mail accounts and a few hundred tickets", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const users = (await c.get("/api/v1/users")).body.users as { role: string; status: string }[];
    expect(new Set(users.map((u) => u.role))).toEqual(new Set(["admin", "agent", "team_lead", "auditor"]));
    expect(users.every((u) => u.status === "active")).toBe(true);
    expect((await c.get("/api/v1/users?include_disabled=true")).body.users.length).toBe(users.length + 1);
    expect((await c.get("/api/v1/auth/company")).body.name).toBe("Northwind Trading");
    expect((await c.get("/api/v1/ticket-groups")).body.groups.length).toBeGreaterThanOrEqual(5);
    const views = (await c.get("/api/v1/ticket-filters")).body.filters as { builtin: string | null }[];
    expect(views.map((v) => v.builtin)).toEqual(expect.arrayContaining(["mine", "unassigned", "all", "trash"]));
    expect((await c.get("/api/v1/mail-accounts")).body.mail_accounts.length).toBe(3);
    expect(fake.state.data.tickets.length).toBeGreaterThanOrEqual(300);
    expect(fake.state.data.messages.length).toBeGreaterThan(fake.state.data.tickets.length);
    expect((await c.get("/api/v1/ai/status")).body).toEqual({ enabled: true, available: true, legal_check: true });
  });

  it("gives the same data for the same seed", () => {
    const a = inProcess({ now: 1_800_000_000_000 });
    const b = inProcess({ now: 1_800_000_000_000 });
    expect(JSON.stringify(a.state.data.tickets)).toBe(JSON.stringify(b.state.data.tickets));
  });

  it("answers the profile of the person, and no rights list for one without a profile", async () => {
    const fake = inProcess();
    const mira = await fake.signedIn(SEED_USERS.agent2);
    expect((await mira.get("/api/v1/profiles/mine")).body.rights).toContainEqual({ right: "tickets.delete", scope: "all" });
    const admin = await fake.signedIn(SEED_USERS.admin);
    expect((await admin.get("/api/v1/profiles/mine")).body.rights).toBeNull();
  });
});

describe("ticket list", () => {
  it("pages through the whole list by cursor without repeats, newest first", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const seen: { id: string; updated_at: string }[] = [];
    let cursor: string | null = null;
    let pages = 0;
    do {
      const q: string = new URLSearchParams({ view: "all", limit: "50", ...(cursor ? { cursor } : {}) }).toString();
      const page = await c.get(`/api/v1/tickets?${q}`);
      expect(page.status).toBe(200);
      seen.push(...page.body.items);
      cursor = page.body.next_cursor;
      pages++;
    } while (cursor !== null && pages < 20);
    const counts = await c.get("/api/v1/tickets/counts?view=all");
    expect(seen.length).toBe(counts.body.total);
    expect(new Set(seen.map((t) => t.id)).size).toBe(seen.length);
    expect(pages).toBe(Math.ceil(seen.length / 50));
    const times = seen.map((t) => t.updated_at);
    expect([...times].sort().reverse()).toEqual(times);
  });

  it("refuses a cursor of another list", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const cursor = (await c.get("/api/v1/tickets?view=all&limit=10")).body.next_cursor;
    const other = await c.get(`/api/v1/tickets?view=mine&limit=10&cursor=${cursor}`);
    expect(other.status).toBe(400);
    expect(other.body.code).toBe("invalid_cursor");
  });

  it.each([
    ["view mine", "view=mine&stage=active", (t: Row, me: string) => t.assignee_id === me && ["new", "open", "pending"].includes(t.status)],
    ["view unassigned", "view=unassigned", (t: Row) => t.assignee_id === null],
    ["done", "view=all&stage=done", (t: Row) => ["resolved", "closed"].includes(t.status)],
    ["status pending", "view=all&status=pending", (t: Row) => t.status === "pending"],
    ["trash", "view=all&trash=true", (t: Row) => t.trash !== undefined],
    ["newsletters", "view=all&newsletters=true", (t: Row) => t.newsletter !== null],
    ["no group", "view=all&group=none", (t: Row) => t.group_id === null],
  ])("selects by %s", async (_name, query, holds) => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const me = fake.state.userByEmail(SEED_USERS.agent)!.id;
    const page = await c.get(`/api/v1/tickets?${query}&limit=100`);
    expect(page.body.items.length).toBeGreaterThan(0);
    expect(page.body.items.every((t: Row) => holds(t, me))).toBe(true);
  });

  it("counts the list: total, tickets without a group and per group", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const counts = (await c.get("/api/v1/tickets/counts?view=all&stage=active")).body;
    const sum = counts.unsorted + counts.groups.reduce((s: number, g: { count: number }) => s + g.count, 0);
    expect(sum).toBe(counts.total);
    const g = counts.groups[0];
    const within = (await c.get(`/api/v1/tickets/counts?view=all&stage=active&groups=${g.id}`)).body;
    expect(within.total).toBe(g.count);
  });

  it("marks read and unread with 204 and shows it in the list", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = fake.state.data.tickets.find((x) => !x.trash && !x.newsletter)!;
    expect((await c.put(`/api/v1/tickets/${t.id}/read`)).status).toBe(204);
    const card = await c.get(`/api/v1/tickets/${t.id}`);
    expect(card.body.ticket.unread).toBe(false);
    expect(card.body.messages.length).toBeGreaterThan(0);
    expect((await c.delete(`/api/v1/tickets/${t.id}/read`)).status).toBe(204);
    expect((await c.get(`/api/v1/tickets/${t.id}`)).body.ticket.unread).toBe(true);
  });

  it("lists who is viewing a ticket", async () => {
    const fake = inProcess();
    const a = await fake.signedIn(SEED_USERS.agent);
    const b = await fake.signedIn(SEED_USERS.agent2);
    const t = fake.state.data.tickets[0]!;
    expect((await a.put(`/api/v1/tickets/${t.id}/viewing`)).status).toBe(204);
    const items = (await b.get("/api/v1/tickets/viewing")).body.items;
    expect(items).toEqual([{ ticket_id: t.id, user_ids: [fake.state.userByEmail(SEED_USERS.agent)!.id] }]);
    await a.delete(`/api/v1/tickets/${t.id}/viewing`);
    expect((await b.get("/api/v1/tickets/viewing")).body.items).toEqual([]);
  });
});

type Row = { assignee_id: string | null; status: string; trash?: unknown; newsletter: string | null; group_id: string | null };

describe("change feed and notifications", () => {
  it("starts without a cursor at the oldest change kept, then pages changes with has_more, and answers 410 for a lost cursor", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    expect((await c.get("/api/v1/changes")).body).toEqual({ changes: [], state: expect.any(String), has_more: false });
    await fake.client().post("/__test/colleague", { action: "notify", user: SEED_USERS.admin, type: "mention" });
    const first = (await c.get("/api/v1/changes")).body;
    expect(first).toEqual({
      changes: [{ object_type: "notification", object_id: expect.any(String), op: "create" }],
      state: expect.any(String),
      has_more: false,
    });
    const t = fake.state.data.tickets[0]!;
    for (let i = 0; i < 130; i++) fake.state.touchTicket(t, null);
    const a = (await c.get(`/api/v1/changes?since=${first.state}`)).body;
    expect([a.changes.length, a.has_more]).toEqual([100, true]);
    const b = (await c.get(`/api/v1/changes?since=${a.state}`)).body;
    expect([b.changes.length, b.has_more]).toEqual([30, false]);
    expect((await c.get(`/api/v1/changes?since=${b.state}`)).body.changes).toEqual([]);

    await fake.client().post("/__test/changes/expire");
    expect((await c.get(`/api/v1/changes?since=${first.state}`)).status).toBe(410);
    expect((await c.get("/api/v1/changes?since=garbage")).status).toBe(410);
  });

  it("counts unread notifications and marks them read by ids and by until", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const count = async () => (await c.get("/api/v1/notifications/unread-count")).body.count;
    expect(await count()).toBe(3);
    const page = (await c.get("/api/v1/notifications?unread=true&limit=2")).body;
    expect(page.items).toHaveLength(2);
    expect(page.next_cursor).not.toBeNull();
    expect((await c.post("/api/v1/notifications/read", { ids: [page.items[0].id] })).status).toBe(204);
    expect(await count()).toBe(2);
    expect((await c.post("/api/v1/notifications/read", { until: page.until })).status).toBe(204);
    expect(await count()).toBe(0);
    expect((await c.post("/api/v1/notifications/read", {})).status).toBe(400);
  });
});
