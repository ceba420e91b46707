import { describe, expect, it } from "vitest";
import { SEED_PASSWORD, SEED_TOTP_CODE, SEED_USERS } from "../src/seed.js";
import { inProcess } from "./helpers.js";

describe("browser sessions", () => {
  it("answers 401 with the problem document before sign-in, the session record after", async () => {
    const fake = inProcess();
    const c = fake.client();
    const before = await c.get("/api/v1/auth/session");
    expect(before.status).toBe(401);
    expect(before.headers.get("content-type")).toBe("application/problem+json");
    expect(before.body).toEqual({ type: "about:blank", title: "Unauthorized", status: 401, code: "unauthenticated" });

    const login = await c.login(SEED_USERS.admin);
    expect(login.status).toBe(200);
    expect(login.headers.get("set-cookie")).toMatch(/^corvane_session=[^;]+; Path=\/; HttpOnly; SameSite=Lax$/);
    expect(login.body).toMatchObject({ stage: "active", user: { email: SEED_USERS.admin, role: "admin" } });
    expect(login.body.csrf_token).toMatch(/^[A-Za-z0-9_-]{20,}$/);

    const session = await c.get("/api/v1/auth/session");
    expect(session.status).toBe(200);
    expect(session.body.csrf_token).toBe(login.body.csrf_token);
  });

  it.each([
    ["unknown address", "nobody@northwind.test", SEED_PASSWORD],
    ["wrong password", SEED_USERS.admin, "wrong"],
    ["disabled person", SEED_USERS.disabled, SEED_PASSWORD],
  ])("refuses a %s with invalid_credentials", async (_name, email, password) => {
    const c = inProcess().client();
    const a = await c.login(email, password);
    expect(a.status).toBe(401);
    expect(a.body.code).toBe("invalid_credentials");
    expect(c.cookie).toBeNull();
  });

  it("locks an address out after five failures with Retry-After", async () => {
    const fake = inProcess();
    const c = fake.client();
    for (let i = 0; i < 5; i++) expect((await c.login(SEED_USERS.agent, "nope")).status).toBe(401);
    const locked = await c.login(SEED_USERS.agent);
    expect(locked.status).toBe(429);
    expect(locked.body.code).toBe("too_many_attempts");
    expect(locked.headers.get("retry-after")).toBe("120");
  });

  it("keeps a two-factor session out of the API until the code is verified", async () => {
    const fake = inProcess();
    const c = fake.client();
    const login = await c.login(SEED_USERS.totp);
    expect(login.body.stage).toBe("totp_required");
    expect((await c.get("/api/v1/tickets")).status).toBe(401);
    expect((await c.get("/api/v1/auth/session")).body.stage).toBe("totp_required");

    const wrong = await c.post("/api/v1/auth/totp/verify", { code: "000000" });
    expect(wrong.status).toBe(400);
    expect(wrong.body.code).toBe("invalid_code");

    const right = await c.post("/api/v1/auth/totp/verify", { code: SEED_TOTP_CODE });
    expect(right.status).toBe(200);
    expect(right.body.stage).toBe("active");
    expect((await c.get("/api/v1/tickets")).status).toBe(200);
  });

  it("walks a mandatory two-factor set-up to an active session", async () => {
    const c = inProcess().client();
    expect((await c.login(SEED_USERS.totpSetup)).body.stage).toBe("totp_setup_required");
    const setup = await c.post("/api/v1/auth/totp/setup");
    expect(setup.body.uri).toMatch(/^otpauth:\/\/totp\//);
    const enable = await c.post("/api/v1/auth/totp/enable", { code: SEED_TOTP_CODE });
    expect(enable.body.recovery_codes).toHaveLength(4);
    expect((await c.get("/api/v1/auth/session")).body.stage).toBe("active");
  });

  it("ends the session on logout with 204 and clears the cookie", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const cookie = c.cookie!;
    const out = await c.post("/api/v1/auth/logout");
    expect(out.status).toBe(204);
    expect(out.text).toBe("");
    expect(out.headers.get("set-cookie")).toMatch(/corvane_session=;.*Max-Age=0/);
    // The old cookie no longer opens anything.
    expect((await c.get("/api/v1/auth/session", { headers: { cookie } })).status).toBe(401);
  });
});

describe("CSRF check on writes", () => {
  it.each([
    ["no token", undefined, 403],
    ["a wrong token", "forged", 403],
    ["the session's token", "right", 204],
  ])("a cookie write with %s answers %i", async (_name, token, status) => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    const headers: Record<string, string> = {};
    if (token !== undefined) headers["x-csrf-token"] = token === "right" ? c.csrf! : token;
    const id = fake.state.data.notifications.find((n) => n.user_id === fake.state.userByEmail(SEED_USERS.agent)!.id)!.id;
    const a = await c.post("/api/v1/notifications/read", { ids: [id] }, { headers, noCsrf: true });
    expect(a.status).toBe(status);
    if (status === 403) expect(a.body.code).toBe("csrf_failed");
  });

  it("needs no token for reads", async () => {
    const fake = inProcess();
    const c = await fake.signedIn(SEED_USERS.agent);
    expect((await c.get("/api/v1/users", { noCsrf: true })).status).toBe(200);
  });
});
