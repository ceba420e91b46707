import { Hono, type MiddlewareHandler } from "hono";
import { problem, unauthenticated } from "./http.js";
import { ServerState, type StateOptions } from "./state.js";
import { sha256hex } from "./util.js";
import { principalOf, type App, type Ctx, type Env } from "./context.js";
import { registerAuth } from "./routes/auth.js";
import { registerOAuth } from "./routes/oauth.js";
import { registerMain } from "./routes/main.js";
import { registerControl } from "./routes/control.js";
import { registerUpdates, UpdateService, type UpdateOptions } from "./routes/updates.js";
import { registerStatic } from "./routes/static.js";
import { registerSignup } from "./routes/signup.js";
import { registerSearch } from "./routes/search.js";
import { registerMail } from "./routes/mail.js";
import { registerBulk } from "./routes/bulk.js";
import { registerSettings } from "./routes/settings.js";
import { registerTeamsFilters } from "./routes/teams-filters.js";
import { registerContacts } from "./routes/contacts.js";
import { registerAccount } from "./routes/account.js";
import { registerWorkspace } from "./routes/workspace.js";
import { registerAutomation } from "./routes/automation.js";
import { registerReader } from "./routes/reader.js";
import { registerPrivacy } from "./routes/privacy.js";
import { registerDataSettings } from "./routes/data-settings.js";
import { registerLegalChecks } from "./routes/legal-checks.js";
import { registerSla } from "./routes/sla.js";
import { registerAfterbuy } from "./routes/afterbuy.js";
import { registerTemplates } from "./routes/templates.js";
import { registerMailboxes } from "./routes/mailboxes.js";
import { registerArchive } from "./routes/archive.js";
import { registerSignatures } from "./routes/signatures.js";
import { registerReplies } from "./routes/replies.js";
import { registerOutgoing } from "./routes/outgoing.js";

/** Paths under /api/v1 that answer without a signed-in person. */
const PUBLIC_PATHS: (string | RegExp)[] = [
  "/api/v1/auth/login",
  "/api/v1/auth/company",
  "/api/v1/oauth/token",
  "/api/v1/auth/password-reset",
  "/api/v1/auth/password-reset/confirm",
  "/api/v1/auth/invitation",
  "/api/v1/auth/invitation/accept",
  "/api/v1/auth/registration/confirm",
  "/api/v1/auth/email-change/confirm",
  "/api/v1/registrations",
  "/api/v1/registrations/challenge",
  "/api/v1/registrations/resend",
  "/api/v1/desktop/updates",
  /^\/api\/v1\/desktop\/releases\/[^/]+\/[^/]+\/(package|installer)$/,
  "/api/v1/events",
];

/** Sign-in steps that a browser session may take before its stage is "active". */
const STAGE_PATHS = ["/api/v1/auth/session", "/api/v1/auth/logout", "/api/v1/auth/totp/verify", "/api/v1/auth/totp/setup", "/api/v1/auth/totp/enable"];

const UNSAFE = new Set(["POST", "PUT", "PATCH", "DELETE"]);

export interface FakeServerOptions extends StateOptions {
  /** The web build to serve for every path outside /api and the test routes; null serves none. */
  webDist?: string | null;
  updates?: UpdateOptions;
}

export interface FakeServer {
  app: App;
  state: ServerState;
  updates: UpdateService;
}

function isPublic(path: string): boolean {
  return PUBLIC_PATHS.some((p) => (typeof p === "string" ? p === path : p.test(path)));
}

function headerRecord(headers: Headers): Record<string, string> {
  const out: Record<string, string> = {};
  headers.forEach((v, k) => {
    out[k] = v;
  });
  return out;
}

async function bodyText(c: Ctx): Promise<string> {
  if (c.req.method === "GET" || c.req.method === "HEAD") return "";
  try {
    const buf = Buffer.from(await c.req.raw.clone().arrayBuffer());
    const type = c.req.header("content-type") ?? "";
    if (type.includes("json") || type.startsWith("text/") || type.includes("x-www-form-urlencoded")) {
      return buf.toString("utf8").slice(0, 65536);
    }
    return buf.length === 0 ? "" : "base64:" + buf.toString("base64").slice(0, 65536);
  } catch {
    return "";
  }
}

export function createFakeServer(options: FakeServerOptions = {}): FakeServer {
  const state = new ServerState(options);
  const updates = new UpdateService(state, options.updates ?? {});
  const app: App = new Hono<Env>();

  // Request log and injected answers, around everything but the test routes.
  const logAndInject: MiddlewareHandler<Env> = async (c, next) => {
    const url = new URL(c.req.url);
    if (url.pathname.startsWith("/__test/")) return next();
    const body = await bodyText(c);
    const p = principalOf(state, c);
    const principal = p === "bad_token" ? undefined : p;
    const injected = state.takeAnswer(c.req.method, url.pathname);
    let res: Response;
    if (injected) {
      if (injected.delay_ms > 0) await new Promise((r) => setTimeout(r, injected.delay_ms));
      const isText = typeof injected.body === "string";
      const headers: Record<string, string> = {
        ...(injected.body === null || injected.body === undefined
          ? {}
          : { "content-type": isText ? "text/plain; charset=utf-8" : "application/problem+json" }),
        ...injected.headers,
      };
      const payload =
        injected.body === null || injected.body === undefined || injected.status === 204 || injected.status === 304
          ? null
          : isText
            ? (injected.body as string)
            : JSON.stringify(injected.body);
      res = new Response(payload, { status: injected.status, headers });
      c.res = res;
    } else {
      await next();
      res = c.res;
    }
    state.appendLog({
      at: state.now(),
      method: c.req.method,
      path: url.pathname,
      query: url.search,
      headers: headerRecord(c.req.raw.headers),
      body,
      status: res.status,
      auth: p === undefined ? "none" : p === "bad_token" ? "bearer" : p.kind,
      user: principal?.user.email ?? null,
      injected: injected !== undefined,
      replayed: res.headers.get("idempotent-replayed") === "true",
    });
    if (injected) return res;
  };
  app.use("*", logAndInject);

  // Who is asking: bearer token or session cookie; the CSRF token on every change by cookie.
  app.use("/api/v1/*", async (c, next) => {
    const path = new URL(c.req.url).pathname;
    const p = principalOf(state, c);
    if (p === "bad_token") return unauthenticated(c);
    c.set("principal", p);
    if (isPublic(path)) return next();
    if (!p) return unauthenticated(c);
    if (p.kind === "cookie") {
      if (p.session.stage !== "active" && !STAGE_PATHS.includes(path)) return unauthenticated(c);
      if (UNSAFE.has(c.req.method) && c.req.header("x-csrf-token") !== p.session.csrf) {
        return problem(c, 403, "csrf_failed", "Forbidden", "The request lacks a valid CSRF token.");
      }
    }
    return next();
  });

  // Idempotency-Key: the same key with the same request answers the stored answer again.
  app.use("/api/v1/*", async (c, next) => {
    const key = c.req.header("idempotency-key");
    if (key === undefined || !UNSAFE.has(c.req.method)) return next();
    const principal = c.get("principal");
    const url = new URL(c.req.url);
    const scope = `${principal?.user.id ?? "anonymous"} ${key}`;
    const body = Buffer.from(await c.req.raw.clone().arrayBuffer());
    const fingerprint = sha256hex(Buffer.concat([Buffer.from(`${c.req.method} ${url.pathname}${url.search}\n`), body]));
    const stored = state.storedAnswer(scope);
    if (stored) {
      if (stored.fingerprint !== fingerprint) {
        return problem(
          c,
          422,
          "idempotency_key_reused",
          "Unprocessable Content",
          "This Idempotency-Key was used for a different request.",
        );
      }
      const headers = new Headers(stored.headers);
      headers.set("idempotent-replayed", "true");
      return new Response(stored.status === 204 ? null : stored.body, { status: stored.status, headers });
    }
    await next();
    // Only answers that did something are kept: a refused attempt (a stale If-Match, a bad body) did
    // nothing, so the same key may carry it again once its precondition or body is put right.
    if (c.res.status >= 200 && c.res.status < 300) {
      const copy = c.res.clone();
      state.storeAnswer(scope, {
        fingerprint,
        status: copy.status,
        headers: [...copy.headers.entries()],
        body: await copy.text(),
      });
    }
  });

  registerControl(app, state, updates);
  registerAuth(app, state);
  registerSignup(app, state);
  registerOAuth(app, state);
  registerUpdates(app, state, updates);
  registerSettings(app, state);
  registerMain(app, state);
  registerSearch(app, state);
  registerMail(app, state);
  registerBulk(app, state);
  registerTeamsFilters(app, state);
  registerContacts(app, state);
  registerAccount(app, state);
  registerWorkspace(app, state);
  registerAutomation(app, state);
  registerReader(app, state);
  registerPrivacy(app, state);
  registerDataSettings(app, state);
  registerLegalChecks(app, state);
  registerSla(app, state);
  registerAfterbuy(app, state);
  registerTemplates(app, state);
  registerMailboxes(app, state);
  registerArchive(app, state);
  registerSignatures(app, state);
  registerReplies(app, state);
  registerOutgoing(app, state);
  app.all("/api/*", (c) => problem(c, 404, "not_found", "Not Found", "No such operation on this server."));
  registerStatic(app, options.webDist ?? null);

  app.onError((err, c) => {
    console.error("[fake-server]", err);
    return problem(c, 500, "internal", "Internal Server Error", String(err));
  });

  return { app, state, updates };
}
