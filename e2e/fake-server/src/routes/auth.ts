import { deleteCookie, getCookie, setCookie } from "hono/cookie";
import { SESSION_COOKIE, type App } from "../context.js";
import type { User } from "../data.js";
import { badRequest, json, jsonBody, noContent, notFound, problem } from "../http.js";
import { SEED_RECOVERY_CODE, SEED_TOTP_CODE } from "../seed.js";
import type { Principal, ServerState } from "../state.js";

export function publicUser(u: User) {
  return {
    id: u.id,
    name: u.name,
    email: u.email,
    role: u.role,
    disabled: u.disabled,
    profile_id: u.profile_id,
    team_ids: u.team_ids,
  };
}

export function sessionRecord(state: ServerState, p: Principal) {
  const stage = p.kind === "cookie" ? p.session.stage : "active";
  return {
    csrf_token: p.kind === "cookie" ? p.session.csrf : p.family.csrf,
    stage,
    user: publicUser(p.user),
    company: { id: state.data.company.id, name: state.data.company.name },
  };
}

const MAX_FAILED_LOGINS = 5;

function codeAccepted(code: unknown): boolean {
  if (typeof code !== "string") return false;
  const c = code.trim().toUpperCase();
  return c === SEED_TOTP_CODE || c === SEED_RECOVERY_CODE;
}

export function registerAuth(app: App, state: ServerState): void {
  // The company of this site; without a site of its own the address of the sign-in elsewhere is absent.
  app.get("/api/v1/auth/company", (c) => {
    const { id, name, site_login_url } = state.data.company;
    return json({ id, name, ...(site_login_url === null ? {} : { site_login_url }) });
  });

  app.post("/api/v1/auth/login", async (c) => {
    const body = await jsonBody(c);
    const email = typeof body?.email === "string" ? body.email.trim() : "";
    const password = typeof body?.password === "string" ? body.password : "";
    if (!email || !password) return badRequest(c, "Both email and password are required.");
    const failures = state.failedLogins.get(email.toLowerCase()) ?? 0;
    if (failures >= MAX_FAILED_LOGINS) {
      return problem(c, 429, "too_many_attempts", "Too Many Requests", "Too many sign-in attempts.", {
        "retry-after": "120",
      });
    }
    const user = state.userByEmail(email);
    if (!user || user.disabled || user.password !== password) {
      state.failedLogins.set(email.toLowerCase(), failures + 1);
      return problem(c, 401, "invalid_credentials", "Unauthorized", "Incorrect email or password.");
    }
    state.failedLogins.delete(email.toLowerCase());
    const old = getCookie(c, SESSION_COOKIE);
    if (old) state.endSession(old);
    const session = state.createSession(user, c.req.header("user-agent") ?? null);
    setCookie(c, SESSION_COOKIE, session.id, { path: "/", httpOnly: true, sameSite: "Lax" });
    return c.json(sessionRecord(state, { kind: "cookie", user, session }));
  });

  app.get("/api/v1/auth/session", (c) => {
    const p = c.get("principal")!;
    return json(sessionRecord(state, p));
  });

  app.post("/api/v1/auth/logout", (c) => {
    const p = c.get("principal")!;
    if (p.kind === "cookie") {
      state.endSession(p.session.id);
      deleteCookie(c, SESSION_COOKIE, { path: "/" });
    } else {
      state.revokeFamily(p.family);
    }
    c.status(204);
    return c.body(null);
  });

  app.post("/api/v1/auth/totp/verify", async (c) => {
    const p = c.get("principal")!;
    if (p.kind !== "cookie" || p.session.stage !== "totp_required") {
      return badRequest(c, "No code is expected for this session.");
    }
    const body = await jsonBody(c);
    if (!codeAccepted(body?.code)) return problem(c, 400, "invalid_code", "Bad Request", "The code did not work.");
    p.session.stage = "active";
    return json(sessionRecord(state, p));
  });

  app.post("/api/v1/auth/totp/setup", (c) => {
    const p = c.get("principal")!;
    const secret = "JBSWY3DPEHPK3PXP";
    const label = encodeURIComponent(`Brindlecast:${p.user.email}`);
    return json({ uri: `otpauth://totp/${label}?secret=${secret}&issuer=Brindlecast`, secret });
  });

  app.post("/api/v1/auth/totp/enable", async (c) => {
    const p = c.get("principal")!;
    const body = await jsonBody(c);
    if (typeof body?.code !== "string" || body.code.trim() !== SEED_TOTP_CODE) {
      return problem(c, 400, "invalid_code", "Bad Request", "The code did not work.");
    }
    p.user.totp = "enabled";
    if (p.kind === "cookie") p.session.stage = "active";
    return json({
      recovery_codes: [SEED_RECOVERY_CODE, "QRST-UVWX-YZ23-4567", "89AB-CDEF-GHJK-LMNP", "QRST-VWXY-Z234-5678"],
    });
  });

  app.get("/api/v1/auth/totp", (c) => {
    const p = c.get("principal")!;
    return json({ enabled: p.user.totp === "enabled" });
  });

  app.get("/api/v1/auth/sessions", (c) => {
    const p = c.get("principal")!;
    const current = p.kind === "cookie" ? p.session.id : p.family.id;
    const web = [...state.sessions.values()]
      .filter((s) => s.userId === p.user.id)
      .map((s) => ({ id: s.id, client: "web", created_at: s.createdAt, current: s.id === current }));
    const devices = [...state.families.values()]
      .filter((f) => f.userId === p.user.id && !f.revoked)
      .map((f) => ({
        id: f.id,
        client: f.clientId === "corvane-mobile" ? "mobile" : "desktop",
        ...(f.deviceLabel ? { device_label: f.deviceLabel } : {}),
        created_at: f.createdAt,
        current: f.id === current,
      }));
    return json({ sessions: [...web, ...devices] });
  });

  app.delete("/api/v1/auth/sessions/:session", (c) => {
    const p = c.get("principal")!;
    const id = c.req.param("session");
    const s = state.sessions.get(id);
    if (s && s.userId === p.user.id) {
      state.endSession(id);
      return noContent();
    }
    const f = state.families.get(id);
    if (f && f.userId === p.user.id && !f.revoked) {
      state.revokeFamily(f);
      return noContent();
    }
    return notFound(c);
  });
}
