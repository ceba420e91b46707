import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

function firstOpenTicket(fake: ReturnType<typeof inProcess>) {
  return fake.state.data.tickets.find((t) => !t.trash && t.status !== "closed")!;
}

describe("If-Match and If-None-Match", () => {
  it.each([
    ["the current version", 200, (v: number) => `"${v}"`],
    ["a weak tag of the current version", 200, (v: number) => `W/"${v}"`],
    ["any version (*)", 200, () => "*"],
    ["one of several tags", 200, (v: number) => `"99", "${v}"`],
    ["an older version", 412, (v: number) => `"${v - 1}"`],
    ["an unquoted version", 412, (v: number) => String(v)],
  ])("a change with If-Match of %s answers %i", async (_name, status, tag) => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = firstOpenTicket(fake);
    t.version = 3;
    const a = await c.patch(`/api/v1/tickets/${t.id}`, { priority: "urgent" }, { headers: { "if-match": tag(3) } });
    expect(a.status).toBe(status);
    if (status === 412) {
      expect(a.body).toMatchObject({ status: 412, code: "version_conflict" });
      expect(t.priority).not.toBe("urgent");
      expect(t.version).toBe(3);
    } else {
      expect(a.body.ticket.version).toBe(4);
      expect(a.headers.get("etag")).toBe('"4"');
    }
  });

  it("answers 304 to a GET whose If-None-Match holds the record's tag", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = firstOpenTicket(fake);
    const first = await c.get(`/api/v1/tickets/${t.id}`);
    const tag = first.headers.get("etag")!;
    const again = await c.get(`/api/v1/tickets/${t.id}`, { headers: { "if-none-match": tag } });
    expect(again.status).toBe(304);
    expect(again.text).toBe("");
    await c.patch(`/api/v1/tickets/${t.id}`, { status: "pending" });
    expect((await c.get(`/api/v1/tickets/${t.id}`, { headers: { "if-none-match": tag } })).status).toBe(200);
  });

  it("refuses a create with If-None-Match * when the record exists, and a stale change of it", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = firstOpenTicket(fake);
    const path = `/api/v1/tickets/${t.id}/drafts/mine`;
    const created = await c.put(path, { text: "first" }, { headers: { "if-none-match": "*" } });
    expect(created.status).toBe(200);
    expect(created.headers.get("etag")).toBe('"1"');
    const again = await c.put(path, { text: "second" }, { headers: { "if-none-match": "*" } });
    expect(again.status).toBe(412);
    expect((await c.put(path, { text: "third" }, { headers: { "if-match": '"1"' } })).status).toBe(200);
    expect((await c.put(path, { text: "fourth" }, { headers: { "if-match": '"1"' } })).status).toBe(412);
    expect((await c.delete(path, { headers: { "if-match": '"2"' } })).status).toBe(204);
  });
});

describe("Idempotency-Key", () => {
  it("answers a repeated request with the stored answer and acts once", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = firstOpenTicket(fake);
    const v = t.version;
    const send = (priority: string) =>
      c.patch(`/api/v1/tickets/${t.id}`, { priority }, { headers: { "idempotency-key": "k-1" } });
    const first = await send("high");
    const second = await send("high");
    expect(first.status).toBe(200);
    expect(second.status).toBe(200);
    expect(second.text).toBe(first.text);
    expect(second.headers.get("idempotent-replayed")).toBe("true");
    expect(t.version).toBe(v + 1);
    expect(fake.state.changes.filter((x) => x.object_id === t.id)).toHaveLength(1);

    const other = await send("low");
    expect(other.status).toBe(422);
    expect(other.body.code).toBe("idempotency_key_reused");
    expect(t.priority).toBe("high");
  });

  it("keeps no refused attempt: the same key carries the change again once its version is current", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = firstOpenTicket(fake);
    const v = t.version;
    const send = (version: number) =>
      c.patch(`/api/v1/tickets/${t.id}`, { priority: "urgent" }, { headers: { "idempotency-key": "k-2", "if-match": `"${version}"` } });
    expect((await send(v - 1)).status).toBe(412);
    const retried = await send(v);
    expect(retried.status).toBe(200);
    expect(retried.headers.get("idempotent-replayed")).toBeNull();
    expect([t.priority, t.version]).toEqual(["urgent", v + 1]);
    expect((await send(v)).headers.get("idempotent-replayed")).toBe("true");
    expect(t.version).toBe(v + 1);
  });

  it("keeps keys apart per person", async () => {
    const fake = inProcess();
    const a = await fake.signedIn(SEED_USERS.agent);
    const b = await fake.signedIn(SEED_USERS.agent2);
    const t = firstOpenTicket(fake);
    const v = t.version;
    const headers = { "idempotency-key": "shared" };
    expect((await a.patch(`/api/v1/tickets/${t.id}`, { priority: "high" }, { headers })).status).toBe(200);
    const fromB = await b.patch(`/api/v1/tickets/${t.id}`, { priority: "high" }, { headers });
    expect(fromB.headers.get("idempotent-replayed")).toBeNull();
    expect(t.version).toBe(v + 2);
  });

  it("answers 204 again without a body when the first answer was 204", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const headers = { "idempotency-key": "read-all" };
    const until = new Date().toISOString();
    const first = await c.post("/api/v1/notifications/read", { until }, { headers });
    const second = await c.post("/api/v1/notifications/read", { until }, { headers });
    expect([first.status, second.status]).toEqual([204, 204]);
    expect(second.text).toBe("");
  });
});

describe("test control", () => {
  it("logs every request with its headers and body, and filters by path and sequence", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    await c.get("/api/v1/tickets?limit=5");
    const log = await fake.client().get("/__test/requests?path=/api/v1/tickets");
    expect(log.body.requests).toHaveLength(1);
    const entry = log.body.requests[0];
    expect(entry).toMatchObject({ method: "GET", path: "/api/v1/tickets", query: "?limit=5", status: 200, auth: "cookie", user: SEED_USERS.agent });
    expect(entry.headers.cookie).toMatch(/^corvane_session=/);
    const later = await fake.client().get(`/__test/requests?since=${entry.seq}&path=/api/v1/tickets`);
    expect(later.body.requests).toHaveLength(0);
  });

  it("answers injected answers the given number of times, by exact path or prefix", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const control = fake.client();
    await control.post("/__test/answers", {
      method: "GET",
      path: "/api/v1/tickets",
      status: 503,
      body: { type: "about:blank", title: "Busy", status: 503, code: "busy" },
      headers: { "retry-after": "7" },
      times: 2,
    });
    await control.post("/__test/answers", { path: "/api/v1/ai/*", status: 500, body: "<html>oops</html>" });
    for (let i = 0; i < 2; i++) {
      const a = await c.get("/api/v1/tickets");
      expect(a.status).toBe(503);
      expect(a.headers.get("retry-after")).toBe("7");
      expect(a.body.code).toBe("busy");
    }
    expect((await c.get("/api/v1/tickets")).status).toBe(200);
    const html = await c.get("/api/v1/ai/status");
    expect([html.status, html.text]).toEqual([500, "<html>oops</html>"]);
    expect((await c.get("/api/v1/ai/status")).status).toBe(200);
    const log = (await control.get("/__test/requests?path=/api/v1/tickets")).body.requests;
    expect(log.map((r: { injected: boolean }) => r.injected)).toEqual([true, true, false]);
  });

  it("answers test-control routes to loopback callers only", async () => {
    const fake = inProcess();
    const remote = (address: string) =>
      fake.app.request("/__test/requests", {}, { incoming: { socket: { remoteAddress: address } } } as never);
    expect((await remote("10.1.2.3")).status).toBe(403);
    expect((await remote("::ffff:192.168.1.4")).status).toBe(403);
    expect((await remote("127.0.0.1")).status).toBe(200);
    expect((await remote("::1")).status).toBe(200);
  });

  it("acts as a colleague: a change, a deletion and a notification reach the change feed", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const start = (await c.get("/api/v1/changes")).body.state;
    const t = firstOpenTicket(fake);
    const control = fake.client();
    await control.post("/__test/colleague", { as: SEED_USERS.agent2, action: "change", ticket_id: t.id, fields: { status: "pending" } });
    await control.post("/__test/colleague", { action: "delete", ticket_id: t.id });
    await control.post("/__test/colleague", { action: "notify", user: SEED_USERS.admin, type: "mention", ticket_id: t.id });
    const feed = await c.get(`/api/v1/changes?since=${start}`);
    expect(feed.body.changes).toEqual([
      { object_type: "ticket", object_id: t.id, op: "update", ticket_id: t.id },
      { object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id },
      { object_type: "notification", object_id: expect.any(String), op: "create" },
    ]);
    expect(t.status).toBe("pending");
    const list = await c.get("/api/v1/tickets?view=all&limit=100");
    expect(list.body.items.some((x: { id: string }) => x.id === t.id)).toBe(false);
  });
});
