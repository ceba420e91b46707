import { describe, expect, it } from "vitest";
import { desktopSignIn, FakeClient, pkcePair } from "../src/client.js";
import { SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

const REDIRECT = "http://127.0.0.1:45678/callback";
const STATE = "x".repeat(43);

async function authorize(fake: ReturnType<typeof inProcess>, overrides: Record<string, string> = {}) {
  const browser = await fake.signedIn(SEED_USERS.agent);
  const { verifier, challenge } = await pkcePair();
  const a = await browser.post("/api/v1/oauth/authorize", {
    client_id: "corvane-desktop",
    redirect_uri: REDIRECT,
    code_challenge: challenge,
    code_challenge_method: "S256",
    state: STATE,
    device_label: "build-host",
    ...overrides,
  });
  return { a, verifier, code: a.status === 200 ? new URL(a.body.redirect_to).searchParams.get("code")! : "" };
}

function exchange(fake: ReturnType<typeof inProcess>, form: Record<string, string>) {
  return new FakeClient(fake.fetcher).request("POST", "/api/v1/oauth/token", { form });
}

function codeForm(code: string, verifier: string, overrides: Record<string, string> = {}) {
  return { grant_type: "authorization_code", code, redirect_uri: REDIRECT, code_verifier: verifier, client_id: "corvane-desktop", ...overrides };
}

describe("authorize", () => {
  it("answers the loopback address with the code and the state", async () => {
    const fake = inProcess();
    const { a } = await authorize(fake);
    expect(a.status).toBe(200);
    const to = new URL(a.body.redirect_to);
    expect(to.origin + to.pathname).toBe(REDIRECT);
    expect(to.searchParams.get("state")).toBe(STATE);
    // The code holds "+", "/" and "=", escaped in the address: a client has to decode it as a form field.
    expect(to.searchParams.get("code")).toMatch(/^ac\+\/[A-Za-z0-9+/]{43}=$/);
    expect(a.body.redirect_to).toMatch(/[?&]code=ac%2B%2F[^&]*%3D(&|$)/);
    expect(fake.state.codes.get(to.searchParams.get("code")!)!.deviceLabel).toBe("build-host");
  });

  it.each([
    ["localhost by name", { redirect_uri: "http://localhost:45678/callback" }],
    ["https to the loopback", { redirect_uri: "https://127.0.0.1:45678/callback" }],
    ["a six-digit port", { redirect_uri: "http://127.0.0.1:456789/callback" }],
    ["a query part", { redirect_uri: "http://127.0.0.1:45678/callback?x=1" }],
    ["the phone client with a loopback address", { client_id: "corvane-mobile" }],
    ["an unknown client", { client_id: "someone-else" }],
    ["the plain challenge method", { code_challenge_method: "plain" }],
    ["a short challenge", { code_challenge: "abc" }],
    ["no state", { state: "" }],
  ])("refuses %s", async (_name, overrides) => {
    const fake = inProcess();
    const { a } = await authorize(fake, overrides);
    expect(a.status).toBe(400);
    expect(a.body.code).toBe("invalid_request");
    expect(fake.state.codes.size).toBe(0);
  });

  it("is for browser sessions only, and needs the CSRF token", async () => {
    const fake = inProcess();
    const tokens = await desktopSignIn(fake.fetcher, SEED_USERS.agent);
    const program = new FakeClient(fake.fetcher);
    program.bearer = tokens.access_token;
    expect((await program.post("/api/v1/oauth/authorize", {})).status).toBe(403);
    const browser = await fake.signedIn(SEED_USERS.agent);
    expect((await browser.post("/api/v1/oauth/authorize", {}, { noCsrf: true })).body.code).toBe("csrf_failed");
  });
});

describe("token endpoint", () => {
  it("exchanges a code once, for the verifier of its challenge", async () => {
    const fake = inProcess();
    const { code, verifier } = await authorize(fake);
    const first = await exchange(fake, codeForm(code, verifier));
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({ token_type: "Bearer" });
    expect(first.body.access_token).not.toBe(first.body.refresh_token);
    expect(first.headers.get("cache-control")).toBe("no-store");

    // The code again: refused, and the tokens it bought stop working.
    const again = await exchange(fake, codeForm(code, verifier));
    expect(again.status).toBe(400);
    const program = new FakeClient(fake.fetcher);
    program.bearer = first.body.access_token;
    expect((await program.get("/api/v1/auth/session")).status).toBe(401);
  });

  it.each([
    ["a wrong verifier", (f: Record<string, string>) => ({ ...f, code_verifier: "A".repeat(43) })],
    ["another redirect address", (f: Record<string, string>) => ({ ...f, redirect_uri: "http://127.0.0.1:1/callback" })],
    ["another client", (f: Record<string, string>) => ({ ...f, client_id: "corvane-mobile" })],
    ["an unknown code", (f: Record<string, string>) => ({ ...f, code: "nope" })],
    ["no grant type", (f: Record<string, string>) => ({ ...f, grant_type: "" })],
  ])("answers 400 for %s and spends the code", async (_name, change) => {
    const fake = inProcess();
    const { code, verifier } = await authorize(fake);
    const refused = await exchange(fake, change(codeForm(code, verifier)));
    expect(refused.status).toBe(400);
    if (_name !== "no grant type" && _name !== "an unknown code") {
      expect((await exchange(fake, codeForm(code, verifier))).status).toBe(400);
    }
  });

  it("refuses an expired code", async () => {
    let now = Date.parse("2026-06-01T10:00:00Z");
    const fake = inProcess({ clock: () => now });
    const { code, verifier } = await authorize(fake);
    now += 11 * 60_000;
    expect((await exchange(fake, codeForm(code, verifier))).status).toBe(400);
  });

  it("rotates refresh tokens, and a used one ends the whole sign-in", async () => {
    const fake = inProcess();
    const t0 = await desktopSignIn(fake.fetcher, SEED_USERS.agent);
    const r1 = await exchange(fake, { grant_type: "refresh_token", refresh_token: t0.refresh_token });
    expect(r1.status).toBe(200);
    expect(r1.body.refresh_token).not.toBe(t0.refresh_token);
    expect(r1.body.access_token).not.toBe(t0.access_token);

    const program = new FakeClient(fake.fetcher);
    program.bearer = t0.access_token;
    expect((await program.get("/api/v1/auth/session")).status).toBe(401);
    program.bearer = r1.body.access_token;
    expect((await program.get("/api/v1/auth/session")).status).toBe(200);

    // Replaying the spent refresh token: 400, and the newer tokens die with it.
    expect((await exchange(fake, { grant_type: "refresh_token", refresh_token: t0.refresh_token })).status).toBe(400);
    expect((await program.get("/api/v1/auth/session")).status).toBe(401);
    expect((await exchange(fake, { grant_type: "refresh_token", refresh_token: r1.body.refresh_token })).status).toBe(400);
  });

  it("issues tokens with \"+\", \"/\" and \"=\", and refuses a refresh token sent unescaped in the form", async () => {
    const fake = inProcess();
    const t0 = await desktopSignIn(fake.fetcher, SEED_USERS.agent);
    for (const token of [t0.access_token, t0.refresh_token]) expect(token).toMatch(/\+.*\/.*=$/);
    const raw = (text: string) =>
      new FakeClient(fake.fetcher).request("POST", "/api/v1/oauth/token", {
        body: text,
        headers: { "content-type": "application/x-www-form-urlencoded" },
      });
    // Unescaped, "+" reads as a space and the token is unknown; the attempt spends nothing.
    expect((await raw(`grant_type=refresh_token&refresh_token=${t0.refresh_token}`)).status).toBe(400);
    const escaped = await raw(`grant_type=refresh_token&refresh_token=${encodeURIComponent(t0.refresh_token)}`);
    expect(escaped.status).toBe(200);
    const program = new FakeClient(fake.fetcher);
    program.bearer = escaped.body.access_token;
    expect((await program.get("/api/v1/auth/session")).status).toBe(200);
  });

  it("refuses a token request that carries a bearer token, without spending the code", async () => {
    const fake = inProcess();
    const { code, verifier } = await authorize(fake);
    const t0 = await desktopSignIn(fake.fetcher, SEED_USERS.agent2);
    const leaking = new FakeClient(fake.fetcher);
    leaking.bearer = t0.access_token;
    expect((await leaking.request("POST", "/api/v1/oauth/token", { form: codeForm(code, verifier) })).status).toBe(400);
    expect((await exchange(fake, codeForm(code, verifier))).status).toBe(200);
  });

  it("answers 400 to an unknown refresh token and to a form that is not form-encoded", async () => {
    const fake = inProcess();
    expect((await exchange(fake, { grant_type: "refresh_token", refresh_token: "rt_unknown" })).status).toBe(400);
    const json = await new FakeClient(fake.fetcher).post("/api/v1/oauth/token", { grant_type: "refresh_token" });
    expect(json.status).toBe(400);
  });
});

describe("bearer tokens", () => {
  it("open every /api/v1 call, need no CSRF token, and end with logout", async () => {
    const fake = inProcess();
    const tokens = await desktopSignIn(fake.fetcher, SEED_USERS.agent);
    const program = new FakeClient(fake.fetcher);
    program.bearer = tokens.access_token;
    const session = await program.get("/api/v1/auth/session");
    expect(session.body).toMatchObject({ stage: "active", user: { email: SEED_USERS.agent } });
    const t = fake.state.data.tickets.find((x) => !x.trash)!;
    expect((await program.put(`/api/v1/tickets/${t.id}/read`)).status).toBe(204);

    expect((await program.post("/api/v1/auth/logout")).status).toBe(204);
    expect((await program.get("/api/v1/tickets")).status).toBe(401);
    expect((await exchange(fake, { grant_type: "refresh_token", refresh_token: tokens.refresh_token })).status).toBe(400);
  });

  it.each([["Bearer nonsense"], ["Basic dXNlcjpwYXNz"], ["Bearer "]])("refuses the header %j even with a valid cookie", async (header) => {
    const fake = inProcess();
    const browser = await fake.signedIn(SEED_USERS.agent);
    const a = await browser.get("/api/v1/tickets", { headers: { authorization: header } });
    expect(a.status).toBe(401);
    expect(a.body.code).toBe("unauthenticated");
  });

  it("lets a test make every access token stale so that the next call needs a refresh", async () => {
    const fake = inProcess();
    const tokens = await desktopSignIn(fake.fetcher, SEED_USERS.agent);
    await fake.client().post("/__test/tokens/expire");
    const program = new FakeClient(fake.fetcher);
    program.bearer = tokens.access_token;
    expect((await program.get("/api/v1/tickets")).status).toBe(401);
    expect((await exchange(fake, { grant_type: "refresh_token", refresh_token: tokens.refresh_token })).status).toBe(200);
    const all = (await fake.client().get("/__test/tokens")).body.tokens as string[];
    expect(all).toContain(tokens.access_token);
    expect(all).toContain(tokens.refresh_token);
  });
});
