import { describe, expect, it } from "vitest";
import { archiveMessages } from "../src/routes/archive.js";
import { WRONG_PASSWORD } from "../src/routes/mailboxes.js";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

const connection = (over: Record<string, unknown> = {}) => ({
  address: "hello@mailhost.test",
  username: "hello@mailhost.test",
  password: "Right-Pass-9",
  protocol: "imap",
  imap: { host: "imap.mailhost.test", port: 993 },
  smtp: { host: "smtp.mailhost.test", port: 465 },
  history: { history_days: 365, live_window_days: 30 },
  ...over,
});

describe("mailbox connection", () => {
  it("stores a mailbox only when reading and sending both work, once per address", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const before = fake.state.data.mailAccounts.length;

    const failing = connection({ smtp: { host: "bad-smtp.mailhost.test", port: 587 } });
    const check = await c.post("/api/v1/mail-accounts/check", failing);
    expect(check.body).toMatchObject({ ok: false, imap: { ok: true }, smtp: { ok: false, problem: "login_refused" } });
    expect((await c.post("/api/v1/mail-accounts", failing)).status).toBe(422);
    expect((await c.post("/api/v1/mail-accounts/check", connection({ smtp: { host: "smtp.mailhost.test", port: 25 } }))).body.smtp.problem).toBe("not_encrypted");
    expect(fake.state.data.mailAccounts).toHaveLength(before);

    expect((await c.post("/api/v1/mail-accounts", connection())).status).toBe(201);
    expect(fake.state.data.mailAccounts).toHaveLength(before + 1);
    const again = await c.post("/api/v1/mail-accounts", connection({ address: "Hello@Mailhost.test" }));
    expect([again.status, again.body.code]).toEqual([409, "mail_account_exists"]);
    const listed = (await c.get("/api/v1/mail-accounts")).body.mail_accounts as { address: string }[];
    expect(JSON.stringify(listed)).not.toContain("Right-Pass-9");
    const agent = await fake.signedIn(SEED_USERS.agent);
    expect((await agent.post("/api/v1/mail-accounts/discover", { address: "a@mailhost.test" })).status).toBe(403);
  });

  it("refuses a new password with the server's words and keeps the old sign-in", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const account = fake.state.data.mailAccounts[0]!;
    account.status = "degraded";
    const refused = await c.put(`/api/v1/mail-accounts/${account.id}/login`, { password: WRONG_PASSWORD });
    expect([refused.status, account.status]).toEqual([422, "degraded"]);
    expect(refused.body.detail).toContain("AUTHENTICATIONFAILED");
    const saved = await c.put(`/api/v1/mail-accounts/${account.id}/login`, { password: "New-Pass-2" });
    expect([saved.status, account.status]).toEqual([200, "active"]);
  });
});

describe("archive", () => {
  it("excludes the until day, pages by cursor and restores a message into one ticket only", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.admin);
    const all = archiveMessages(fake.state);
    const first = (await c.get("/api/v1/archive/messages")).body;
    expect(first.items).toHaveLength(20);
    const second = (await c.get(`/api/v1/archive/messages?cursor=${first.next_cursor}`)).body;
    expect(first.items.length + second.items.length).toBe(all.length);
    expect(second.next_cursor).toBeNull();

    const newest = new Date(first.items[0].date);
    const midnight = new Date(Date.UTC(newest.getUTCFullYear(), newest.getUTCMonth(), newest.getUTCDate())).toISOString();
    const until = (await c.get(`/api/v1/archive/messages?until=${encodeURIComponent(midnight)}`)).body.items as { id: string }[];
    expect(until.map((m) => m.id)).not.toContain(first.items[0].id);
    const from = (await c.get(`/api/v1/archive/messages?from=${encodeURIComponent(midnight)}`)).body.items as { id: string }[];
    expect(from.map((m) => m.id)).toEqual([first.items[0].id]);

    const tickets = fake.state.data.tickets.length;
    const once = (await c.post(`/api/v1/archive/messages/${all[0]!.id}/restore`)).body;
    const twice = (await c.post(`/api/v1/archive/messages/${all[0]!.id}/restore`)).body;
    expect(once.created).toBe(true);
    expect(twice).toEqual({ ...once, created: false });
    expect(fake.state.data.tickets).toHaveLength(tickets + 1);

    const auditor = await fake.signedIn(SEED_USERS.auditor);
    expect((await auditor.get("/api/v1/archive/messages")).status).toBe(200);
    expect((await auditor.post(`/api/v1/archive/messages/${all[1]!.id}/restore`)).status).toBe(403);
  });
});
