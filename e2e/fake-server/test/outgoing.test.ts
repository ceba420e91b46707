import { describe, expect, it } from "vitest";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("AI tools", () => {
  it("translates a message and a reply, drafts a reply, and transcribes a recording", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const m = fake.state.data.messages[0]!;
    const translation = await c.post(`/api/v1/tickets/${m.ticket_id}/messages/${m.id}/translation`, { target: "ru" });
    expect(translation.status).toBe(200);
    expect(translation.body.text).toBe(`[RU] ${m.text}`);
    expect(translation.body.source_language).toMatch(/^[a-z]{2}$/);

    const reply = await c.post(`/api/v1/tickets/${m.ticket_id}/reply-translation`, { text: "Hallo", target: "en" });
    expect(reply.body).toEqual({ text: "[EN] Hallo" });

    const draft = await c.post(`/api/v1/tickets/${m.ticket_id}/ai-reply`, { language: "en" });
    expect(draft.status).toBe(200);
    expect(typeof draft.body.text).toBe("string");

    const heard = await c.request("POST", `/api/v1/tickets/${m.ticket_id}/ai-dictation?language=en`, { body: new Uint8Array([1, 2, 3]), headers: { "content-type": "audio/webm;codecs=opus" } });
    expect(heard.status).toBe(200);
    expect(heard.body.transcript).toBe("Dictated 3 bytes of audio/webm");
    const silent = await c.request("POST", `/api/v1/tickets/${m.ticket_id}/ai-dictation?language=en`, { body: new Uint8Array([]), headers: { "content-type": "audio/webm" } });
    expect(silent.body.code).toBe("nothing_heard");
  });

  it.each([
    { status: { enabled: false }, code: "ai_disabled", http: 400 },
    { status: { available: false }, code: "ai_unavailable", http: 503 },
  ])("refuses with $code", async ({ status, code, http }) => {
    const fake = inProcess();
    Object.assign(fake.state.data.aiStatus, status);
    const c = await fake.signedIn(SEED_USERS.agent);
    const t = fake.state.data.tickets[0]!;
    const answer = await c.post(`/api/v1/tickets/${t.id}/reply-translation`, { text: "x", target: "de" });
    expect(answer.status).toBe(http);
    expect(answer.body.code).toBe(code);
  });
});

describe("forward and new mail", () => {
  it("forwards once per idempotency key and shows the forward in the outbox", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const m = fake.state.data.messages.find((x) => x.attachments.length > 0)!;
    const body = { message_id: m.id, to: ["boss@example.test"], cc: [], bcc: [], body_text: "FYI", attachments: [{ attachment_id: m.attachments[0]!.id }], locale: "en" };
    const headers = { "idempotency-key": "3f0c5b52-0000-4000-8000-000000000001" };
    const first = await c.post(`/api/v1/tickets/${m.ticket_id}/forwards`, body, { headers });
    const again = await c.post(`/api/v1/tickets/${m.ticket_id}/forwards`, body, { headers });
    expect(first.status).toBe(202);
    expect(again.status).toBe(202);
    expect(again.headers.get("idempotent-replayed")).toBe("true");
    expect(fake.state.collection("sentMail")).toHaveLength(1);
    const card = await c.get(`/api/v1/tickets/${m.ticket_id}`);
    expect(card.body.outbox.map((o: { kind: string }) => o.kind)).toEqual(["forward"]);

    const noTarget = await c.post(`/api/v1/tickets/${m.ticket_id}/forwards`, { ...body, message_id: undefined });
    expect(noTarget.status).toBe(400);
  });

  it("new mail opens a ticket; a mailbox that may not send is refused", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const account = fake.state.data.mailAccounts.find((a) => a.may_reply)!;
    const upload = await c.request("POST", "/api/v1/new-mail/attachments?filename=offer.pdf", { body: new Uint8Array(10), headers: { "content-type": "application/pdf" } });
    expect(upload.status).toBe(201);
    const body = { mailbox_id: account.id, to: ["new@customer.test"], cc: [], bcc: [], subject: "Our offer", body_text: "Hello", attachments: [{ upload_id: upload.body.id, as_link: false }], locale: "en" };
    const answer = await c.post("/api/v1/tickets/new-mail", body);
    expect(answer.status).toBe(201);
    const card = await c.get(`/api/v1/tickets/${answer.body.ticket.id}`);
    expect(card.status).toBe(200);
    expect(card.body.ticket.subject).toBe("Our offer");

    fake.state.data.mailAccounts.forEach((a) => (a.may_reply = false));
    const refused = await c.post("/api/v1/tickets/new-mail", { ...body, attachments: [] });
    expect(refused.body.code).toBe("mailbox_cannot_send");
  });
});
