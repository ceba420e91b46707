// The request context every route file shares: the app's types, the session cookie, who is asking and
// whether a request came over loopback. Route files import it from here; app.ts only wires them together.
import type { IncomingMessage } from "node:http";
import type { Context, Hono } from "hono";
import { getCookie } from "hono/cookie";
import type { User } from "./data.js";
import type { Principal, ServerState } from "./state.js";
import { isLoopbackAddress } from "./util.js";

export type Env = {
  Bindings: { incoming?: IncomingMessage };
  Variables: { principal: Principal | undefined };
};
export type App = Hono<Env>;
export type Ctx = Context<Env>;

export const SESSION_COOKIE = "corvane_session";

/** The person a request signed in as; only for routes behind the sign-in check. */
export function me(c: Ctx): User {
  return c.get("principal")!.user;
}

/** The remote address of a request; undefined for in-process requests (app.request), which count as loopback. */
export function remoteAddress(c: Ctx): string | undefined {
  return c.env?.incoming?.socket?.remoteAddress;
}

export function isLoopbackRequest(c: Ctx): boolean {
  const incoming = c.env?.incoming;
  if (!incoming) return true;
  return isLoopbackAddress(incoming.socket.remoteAddress);
}

export function principalOf(state: ServerState, c: Ctx): Principal | undefined | "bad_token" {
  const authorization = c.req.header("authorization");
  if (authorization !== undefined) {
    const m = /^Bearer ([!-~]+)$/.exec(authorization);
    if (!m) return "bad_token";
    const family = state.familyByAccess(m[1]!);
    const user = family ? state.userById(family.userId) : undefined;
    if (!family || !user || user.disabled) return "bad_token";
    return { kind: "bearer", user, family, token: m[1]! };
  }
  const id = getCookie(c, SESSION_COOKIE);
  const session = id ? state.sessions.get(id) : undefined;
  const user = session ? state.userById(session.userId) : undefined;
  if (!session || !user || user.disabled) return undefined;
  session.lastSeen = state.now();
  return { kind: "cookie", user, session };
}
