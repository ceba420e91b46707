import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { selectTickets } from "../src/routes/main.js";
import { inProcess } from "./helpers.js";

describe("bulk actions", () => {
  it("answers an outcome per ticket: done with version and previous, a stale version, an unknown id", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const open = fake.state.data.tickets.filter((t) => !t.trash && t.status === "open").slice(0, 2);
    const [a, b] = open as [typeof open[0], typeof open[0]];
    const answer = await c.post("/api/v1/tickets/bulk", {
      action: "status",
      status: "resolved",
      tickets: [{ id: a.id, version: a.version }, { id: b.id, version: b.version + 5 }, { id: "00000000-0000-4000-8000-000000000000", version: 1 }],
    });
    expect(answer.status).toBe(200);
    expect(answer.body.total).toBe(3);
    expect(answer.body.done).toBe(1);
    expect(answer.body.results).toEqual([
      { id: a.id, outcome: "done", version: a.version, previous: { status: "open" } },
      { id: b.id, outcome: "version_conflict" },
      { id: "00000000-0000-4000-8000-000000000000", outcome: "not_found" },
    ]);
    expect(a.status).toBe("resolved");

    // The revert puts back what the answer named, guarded by the version the change gave.
    const revert = await c.post("/api/v1/tickets/bulk", { action: "revert", tickets: [{ id: a.id, version: a.version, previous: { status: "open" } }] });
    expect(revert.body.done).toBe(1);
    expect(a.status).toBe("open");
  });

  it("trashes a filter's tickets and restores them with the versions the trash gave", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const admin = fake.state.person(SEED_USERS.admin)!;
    const filter = { view: "all", newsletters: true };
    const before = selectTickets(fake.state, new URLSearchParams({ view: "all", newsletters: "true" }), admin) as Array<{ id: string }>;
    expect(before.length).toBeGreaterThan(0);
    const trashed = await c.post("/api/v1/tickets/bulk", { action: "trash", filter });
    expect(trashed.body.done).toBe(before.length);
    const restored = await c.post("/api/v1/tickets/bulk", {
      action: "restore",
      tickets: trashed.body.results.map((r: { id: string; version: number }) => ({ id: r.id, version: r.version })),
    });
    expect(restored.body.done).toBe(before.length);
  });

  it("refuses a filter of more than 1000 tickets with too_many_tickets", async () => {
    const fake = inProcess({ tickets: 1200 });
    const c = await fake.signedIn(SEED_USERS.admin);
    const filter = await c.post("/api/v1/tickets/bulk", { action: "read", filter: { view: "all", status: "any", trash: false } });
    const matching = selectTickets(fake.state, new URLSearchParams({ view: "all", status: "any" }), fake.state.person(SEED_USERS.admin)!);
    expect(filter.status).toBe((matching as unknown[]).length > 1000 ? 422 : 200);
    const all = await c.post("/api/v1/tickets/bulk", { action: "read", tickets: fake.state.data.tickets.map((t) => ({ id: t.id })) });
    expect(all.status).toBe(422);
    expect(all.body.code).toBe("too_many_tickets");
  });

  it("lets only people with the right purge", async () => {
    const fake = inProcess();
    const inTrash = fake.state.data.tickets.find((t) => t.trash !== null)!;
    const agent = await fake.signedIn(SEED_USERS.agent);
    expect((await agent.post("/api/v1/tickets/bulk", { action: "purge", tickets: [{ id: inTrash.id }] })).body.results[0].outcome).toBe("forbidden");
    const admin = await fake.signedIn(SEED_USERS.admin);
    expect((await admin.post("/api/v1/tickets/bulk", { action: "purge", tickets: [{ id: inTrash.id }] })).body.done).toBe(1);
    expect(fake.state.ticket(inTrash.id)).toBeUndefined();
  });
});

describe("newsletter marking", () => {
  it("marks with If-Match and answers how many other tickets moved with the sender", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const t = fake.state.data.tickets.find((x) => !x.trash && x.newsletter === null && x.last_direction === "in")!;
    const stale = await c.put(`/api/v1/tickets/${t.id}/newsletter`, { newsletter: true }, { headers: { "if-match": `"${t.version + 1}"` } });
    expect(stale.status).toBe(412);
    const answer = await c.put(`/api/v1/tickets/${t.id}/newsletter`, { newsletter: true, remember: "sender" }, { headers: { "if-match": `"${t.version}"` } });
    expect(answer.status).toBe(200);
    expect(typeof answer.body.moved).toBe("number");
    expect(t.newsletter).not.toBeNull();
  });
});
