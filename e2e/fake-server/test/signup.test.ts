import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import type { FakeClient } from "../src/client.js";
import type { LinkUse, SentMail } from "../src/routes/signup.js";
import { SEED_INVITATIONS, SEED_PASSWORD, SEED_USERS } from "../src/seed.js";
import { inProcess, type InProcess } from "./helpers.js";

const sha256 = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");

/** Solves a challenge of the server as the page does, and builds its proof. */
async function proof(c: FakeClient, change: (p: Record<string, unknown>) => void = () => {}): Promise<string> {
  const { body } = await c.get("/api/v1/registrations/challenge");
  let number = 0;
  while (sha256(`${body.salt}${number}`) !== body.challenge) number += 1;
  expect(number).toBeLessThanOrEqual(body.maxnumber);
  const fields: Record<string, unknown> = { algorithm: body.algorithm, challenge: body.challenge, number, salt: body.salt, signature: body.signature };
  change(fields);
  return Buffer.from(JSON.stringify(fields), "utf8").toString("base64");
}

const form = { company: "Müller & Söhne", slug: "mueller-soehne", name: "Ann", email: "ann@mueller.test", password: "twelve chars", language: "de" };

const mail = (fake: InProcess) => fake.state.collection<SentMail>("mail");
const uses = (fake: InProcess, kind: LinkUse["kind"]) => fake.state.collection<LinkUse>("link_uses").filter((u) => u.kind === kind);

describe("registration", () => {
  it("takes a solved proof once, mails a link, and confirms it exactly once", async () => {
    const fake = inProcess();
    const c = fake.client();
    const captcha = await proof(c);
    const first = await c.post("/api/v1/registrations", { ...form, captcha });
    expect(first.status).toBe(201);
    expect(first.body).toEqual({ host: "mueller-soehne.corvane.test" });
    const again = await c.post("/api/v1/registrations", { ...form, slug: "other-slug", captcha });
    expect(again.body.code).toBe("captcha_failed");

    const [sent] = mail(fake);
    expect(sent).toMatchObject({ to: "ann@mueller.test", kind: "registration", language: "de" });
    expect(sent!.token).toMatch(/^[0-9a-f]{64}$/);
    expect(sent!.link).toBe(`http://127.0.0.1/confirm-registration#${sent!.token}`);
    expect((await c.post("/api/v1/auth/registration/confirm", { token: sent!.token })).status).toBe(204);
    expect((await c.post("/api/v1/auth/registration/confirm", { token: sent!.token })).body.code).toBe("registration_invalid");
    expect(uses(fake, "registration").map((u) => u.status)).toEqual([204, 400]);
  });

  it.each([
    ["a wrong number", (p: Record<string, unknown>) => (p.number = (p.number as number) + 1)],
    ["a forged signature", (p: Record<string, unknown>) => (p.signature = "0".repeat(64))],
    ["a challenge of its own", (p: Record<string, unknown>) => ((p.challenge = sha256(`${String(p.salt)}0`)), (p.number = 0))],
    ["another algorithm", (p: Record<string, unknown>) => (p.algorithm = "SHA-1")],
  ])("refuses a proof with %s as captcha_failed", async (_name, change) => {
    const c = inProcess().client();
    const a = await c.post("/api/v1/registrations", { ...form, captcha: await proof(c, change) });
    expect(a.status).toBe(400);
    expect(a.body.code).toBe("captcha_failed");
  });

  it.each([
    ["slug_taken", { slug: "northwind" }],
    ["invalid_slug", { slug: "admin" }],
    ["invalid_slug", { slug: "a--b" }],
    ["disposable_email", { email: "x@mailinator.com" }],
    ["weak_password", { password: "eleven char" }],
  ])("answers %s for %j", async (code, change) => {
    const c = inProcess().client();
    const a = await c.post("/api/v1/registrations", { ...form, ...change, captcha: await proof(c) });
    expect(a.body.code).toBe(code);
  });

  it("a resend replaces the link, and says the same for a registration it does not know", async () => {
    const fake = inProcess();
    const c = fake.client();
    await c.post("/api/v1/registrations", { ...form, captcha: await proof(c) });
    expect((await c.post("/api/v1/registrations/resend", { slug: "nobody", email: form.email, language: "en" })).status).toBe(204);
    expect((await c.post("/api/v1/registrations/resend", { slug: form.slug, email: "ANN@mueller.test", language: "en" })).status).toBe(204);
    const [old, fresh] = mail(fake);
    expect(mail(fake)).toHaveLength(2);
    expect((await c.post("/api/v1/auth/registration/confirm", { token: old!.token })).status).toBe(400);
    expect((await c.post("/api/v1/auth/registration/confirm", { token: fresh!.token })).status).toBe(204);
  });
});

describe("invitations", () => {
  it("previews, accepts once with a new account, and counts each call", async () => {
    const fake = inProcess();
    const c = fake.client();
    const { token, email } = SEED_INVITATIONS.newPerson;
    expect((await c.post("/api/v1/auth/invitation", { token })).body).toEqual({ company: "Northwind Trading", role: "team_lead", email });
    expect((await c.post("/api/v1/auth/invitation/accept", { token, name: "Nora", password: "short" })).body.code).toBe("weak_password");
    expect((await c.post("/api/v1/auth/invitation/accept", { token, name: " Nora ", password: "long enough pw" })).body).toEqual({ email });
    expect((await c.post("/api/v1/auth/invitation/accept", { token, name: "Nora", password: "long enough pw" })).body.code).toBe("invitation_invalid");
    expect((await c.post("/api/v1/auth/invitation", { token })).status).toBe(410);
    expect(fake.state.userByEmail(email)).toMatchObject({ name: "Nora", role: "team_lead" });
    expect((await fake.client().login(email, "long enough pw")).status).toBe(200);
    expect(uses(fake, "invitation_preview").map((u) => u.status)).toEqual([200, 410]);
  });

  it("refuses an invitation for an address that has an account", async () => {
    const c = inProcess().client();
    const a = await c.post("/api/v1/auth/invitation/accept", { token: SEED_INVITATIONS.existing.token, name: "Aaron", password: "long enough pw" });
    expect(a.status).toBe(409);
    expect(a.body.code).toBe("user_exists");
  });
});

describe("password reset", () => {
  it("mails a link for a known address only, and a newer link or a used one no longer works", async () => {
    const fake = inProcess();
    const c = fake.client();
    const signedIn = await fake.signedIn(SEED_USERS.agent);
    for (const email of ["nobody@northwind.test", SEED_USERS.agent, SEED_USERS.agent]) {
      expect((await c.post("/api/v1/auth/password-reset", { email, language: "en" })).status).toBe(204);
    }
    const [older, newer] = mail(fake);
    expect(mail(fake).map((m) => m.to)).toEqual([SEED_USERS.agent, SEED_USERS.agent]);
    const confirm = (token: string | null, password = "a new password") => c.post("/api/v1/auth/password-reset/confirm", { token, password });
    expect((await confirm(older!.token)).body.code).toBe("reset_invalid");
    expect((await confirm(newer!.token, "short")).body.code).toBe("weak_password");
    expect((await confirm(newer!.token)).status).toBe(204);
    expect((await confirm(newer!.token)).body.code).toBe("reset_invalid");
    expect((await signedIn.get("/api/v1/auth/session")).status).toBe(401);
    expect((await fake.client().login(SEED_USERS.agent, "a new password")).status).toBe(200);
  });
});

describe("address change", () => {
  it("asks for the password, mails the new address, and changes it once on confirmation", async () => {
    const fake = inProcess();
    const me = await fake.signedIn(SEED_USERS.agent);
    const ask = (email: string, password = SEED_PASSWORD) => me.post("/api/v1/me/email", { email, password, language: "ru" });
    expect((await ask("new@northwind.test", "wrong")).body.code).toBe("wrong_password");
    expect((await ask(SEED_USERS.admin)).body.code).toBe("user_exists");
    expect((await ask(" new@northwind.test ")).body).toEqual({ email: "new@northwind.test" });
    const link = mail(fake).find((m) => m.kind === "email_change")!;
    expect(link.link).toBe(`http://127.0.0.1/confirm-email#${link.token}`);
    expect(mail(fake).find((m) => m.kind === "email_change_notice")?.to).toBe(SEED_USERS.agent);

    const c = fake.client();
    expect((await c.post("/api/v1/auth/email-change/confirm", { token: link.token })).body).toEqual({ email: "new@northwind.test" });
    expect((await c.post("/api/v1/auth/email-change/confirm", { token: link.token })).body.code).toBe("email_change_invalid");
    expect((await me.get("/api/v1/auth/session")).status).toBe(401);
    expect((await fake.client().login("new@northwind.test")).status).toBe(200);
    expect(uses(fake, "email_change").map((u) => u.status)).toEqual([200, 400]);
  });

  it("needs a signed-in person", async () => {
    const a = await inProcess().client().post("/api/v1/me/email", { email: "x@y.test", password: SEED_PASSWORD, language: "en" });
    expect(a.status).toBe(401);
  });
});
