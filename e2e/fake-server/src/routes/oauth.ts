import type { App } from "../context.js";
import { forbidden, json, jsonBody, problem } from "../http.js";
import { ServerState } from "../state.js";

export const DESKTOP_CLIENT = "corvane-desktop";
export const MOBILE_CLIENT = "corvane-mobile";

const LOOPBACK_REDIRECT = /^http:\/\/(127\.0\.0\.1|\[::1\]):\d{1,5}(\/[^?#]*)?$/;
const MOBILE_REDIRECT = /^https:\/\/[A-Za-z0-9.:-]+\/[^?#\s]+$/;

/** Whether a client may be sent back to this address. */
export function redirectAllowed(clientId: string, redirectUri: string): boolean {
  if (clientId === DESKTOP_CLIENT) return LOOPBACK_REDIRECT.test(redirectUri);
  if (clientId === MOBILE_CLIENT) return MOBILE_REDIRECT.test(redirectUri);
  return false;
}

function invalidGrant(detail: string): Response {
  return new Response(JSON.stringify({ error: "invalid_grant", error_description: detail }), {
    status: 400,
    headers: { "content-type": "application/json", "cache-control": "no-store" },
  });
}

function tokens(access: string, refresh: string): Response {
  return new Response(
    JSON.stringify({ access_token: access, refresh_token: refresh, token_type: "Bearer", expires_in: 3600 }),
    { status: 200, headers: { "content-type": "application/json", "cache-control": "no-store" } },
  );
}

export function registerOAuth(app: App, state: ServerState): void {
  // The consent page's "Allow": issues a one-time code bound to the challenge and the redirect address.
  app.post("/api/v1/oauth/authorize", async (c) => {
    const p = c.get("principal")!;
    if (p.kind !== "cookie") return forbidden(c, "Only a browser session can grant access.");
    const body = await jsonBody(c);
    const text = (k: string) => (typeof body?.[k] === "string" ? (body[k] as string) : "");
    const clientId = text("client_id");
    const redirectUri = text("redirect_uri");
    const challenge = text("code_challenge");
    const method = text("code_challenge_method");
    const stateParam = text("state");
    const deviceLabel = text("device_label") || null;
    if (!redirectAllowed(clientId, redirectUri)) {
      return problem(c, 400, "invalid_request", "Bad Request", "Unknown client or redirect address.");
    }
    if (method !== "S256" || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) {
      return problem(c, 400, "invalid_request", "Bad Request", "The code challenge must be S256.");
    }
    if (stateParam === "") return problem(c, 400, "invalid_request", "Bad Request", "The state is missing.");
    const code = state.issueCode({ userId: p.user.id, clientId, redirectUri, challenge, deviceLabel });
    const q = new URLSearchParams({ code: code.code, state: stateParam });
    return json({ redirect_to: `${redirectUri}${redirectUri.includes("?") ? "&" : "?"}${q.toString()}` });
  });

  // Token endpoint: authorization code with PKCE, and rotating refresh tokens.
  app.post("/api/v1/oauth/token", async (c) => {
    // The grant itself is the credential: a bearer token sent along is a token leaked to the wrong place.
    if (c.req.header("authorization") !== undefined) {
      return new Response(JSON.stringify({ error: "invalid_request", error_description: "no Authorization header here" }), {
        status: 400,
        headers: { "content-type": "application/json" },
      });
    }
    const type = c.req.header("content-type") ?? "";
    if (!type.startsWith("application/x-www-form-urlencoded")) {
      return new Response(JSON.stringify({ error: "invalid_request" }), {
        status: 400,
        headers: { "content-type": "application/json" },
      });
    }
    const form = new URLSearchParams(await c.req.text());
    const grant = form.get("grant_type");
    if (grant === "authorization_code") {
      const code = state.codes.get(form.get("code") ?? "");
      if (!code) return invalidGrant("unknown code");
      if (code.used) {
        // A code presented twice: whatever it bought is withdrawn.
        const family = code.familyId ? state.families.get(code.familyId) : undefined;
        if (family) state.revokeFamily(family);
        return invalidGrant("code already used");
      }
      code.used = true;
      if (code.expiresAt < state.clock()) return invalidGrant("code expired");
      if (form.get("client_id") !== code.clientId) return invalidGrant("wrong client");
      if (form.get("redirect_uri") !== code.redirectUri) return invalidGrant("wrong redirect address");
      if (!ServerState.verifierMatches(form.get("code_verifier") ?? "", code.challenge)) {
        return invalidGrant("the verifier does not match the challenge");
      }
      const user = state.userById(code.userId);
      if (!user || user.disabled) return invalidGrant("the person cannot sign in");
      const family = state.createFamily(user.id, code.clientId, code.deviceLabel);
      code.familyId = family.id;
      return tokens(family.access!, family.refresh);
    }
    if (grant === "refresh_token") {
      const presented = form.get("refresh_token") ?? "";
      for (const family of state.families.values()) {
        if (family.spent.includes(presented)) {
          // A refresh token used twice: someone holds a copy, so the whole sign-in ends.
          state.revokeFamily(family);
          return invalidGrant("refresh token already used");
        }
        if (family.refresh === presented) {
          if (family.revoked) return invalidGrant("signed out");
          const user = state.userById(family.userId);
          if (!user || user.disabled) return invalidGrant("the person cannot sign in");
          state.rotate(family);
          return tokens(family.access!, family.refresh);
        }
      }
      return invalidGrant("unknown refresh token");
    }
    return new Response(JSON.stringify({ error: "unsupported_grant_type" }), {
      status: 400,
      headers: { "content-type": "application/json" },
    });
  });
}
