import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import type { ReplyRecord } from "../src/routes/replies.js";
import { inProcess } from "./helpers.js";

describe("drafts and replies", () => {
  it("keeps a draft by version: create if absent, change with If-Match, 412 for stale or gone versions", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = fake.state.data.tickets[0]!;
    const path = `/api/v1/tickets/${t.id}/drafts/mine`;
    const created = await c.put(path, { body_text: "One", visibility: "private" }, { headers: { "if-none-match": "*" } });
    expect(created.status).toBe(200);
    const version = created.body.version as number;
    expect((await c.put(path, { body_text: "Again" }, { headers: { "if-none-match": "*" } })).status).toBe(412);
    expect((await c.put(path, { body_text: "Two" }, { headers: { "if-match": `"${version}"` } })).status).toBe(200);
    expect((await c.put(path, { body_text: "Old" }, { headers: { "if-match": `"${version}"` } })).status).toBe(412);
    expect((await c.request("DELETE", path, { headers: { "if-match": `"${version + 1}"` } })).status).toBe(204);
    expect((await c.put(path, { body_text: "Gone" }, { headers: { "if-match": `"${version + 1}"` } })).status).toBe(412);
  });

  it("lists a colleague's draft only when shared", async () => {
    const fake = inProcess();
    const agent = await fake.signedIn(SEED_USERS.agent);
    const admin = await fake.signedIn(SEED_USERS.admin);
    const t = fake.state.data.tickets[0]!;
    await admin.put(`/api/v1/tickets/${t.id}/drafts/mine`, { body_text: "Private", visibility: "private" }, { headers: { "if-none-match": "*" } });
    expect((await agent.get(`/api/v1/tickets/${t.id}/drafts`)).body.items).toHaveLength(0);
    await admin.put(`/api/v1/tickets/${t.id}/drafts/mine`, { body_text: "Shared", visibility: "team" });
    expect((await agent.get(`/api/v1/tickets/${t.id}/drafts`)).body.items.map((x: { body_text: string }) => x.body_text)).toEqual(["Shared"]);
  });

  it("sends a reply once per idempotency key, refuses a stale draft version, and removes the draft", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = fake.state.data.tickets.find((x) => !x.trash)!;
    const draft = await c.put(`/api/v1/tickets/${t.id}/drafts/mine`, { body_text: "Hi" }, { headers: { "if-none-match": "*" } });
    const body = { locale: "en", body_text: "Hi", cc: [], bcc: [], attachments: [], then_status: "resolved", draft_version: String(draft.body.version) };
    const stale = await c.post(`/api/v1/tickets/${t.id}/replies`, { ...body, draft_version: "999" }, { headers: { "idempotency-key": "3f0c5b52-0000-4000-8000-00000000000a" } });
    expect(stale.status).toBe(412);
    const headers = { "idempotency-key": "3f0c5b52-0000-4000-8000-00000000000b" };
    expect((await c.post(`/api/v1/tickets/${t.id}/replies`, body, { headers })).status).toBe(202);
    expect((await c.post(`/api/v1/tickets/${t.id}/replies`, body, { headers })).status).toBe(202);
    expect(fake.state.collection<ReplyRecord>("replies")).toHaveLength(1);
    expect(fake.state.data.drafts.filter((x) => x.ticket_id === t.id)).toHaveLength(0);
    expect(fake.state.ticket(t.id)!.status).toBe("resolved");
  });

  it("hands out picture addresses for web sources only", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const answer = await c.post("/api/v1/mail-images/addresses", { urls: ["https://cdn.example/logo.png", "data:image/png;base64,AA"] });
    expect(Object.keys(answer.body.addresses)).toEqual(["https://cdn.example/logo.png"]);
    expect(answer.body.addresses["https://cdn.example/logo.png"]).toMatch(/\/api\/v1\/mail-images\/p-[0-9a-f]{16}$/);
  });
});
