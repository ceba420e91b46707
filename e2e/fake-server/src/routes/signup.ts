// Company registration with its proof-of-work, and the links sent by mail: registration confirmation,
// invitations, password reset and the change of a sign-in address. Every mail lands in the "mail"
// collection (and at GET /__test/mail); every use of a link is counted in "link_uses".
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { App, Ctx } from "../context.js";
import type { Role, User } from "../data.js";
import { badRequest, json, jsonBody, noContent, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { sha256hex } from "../util.js";

export type LinkKind = "registration" | "invitation" | "reset" | "email_change";

/** A mail the server "sent": the link it carries, or none for a notice. */
export interface SentMail {
  to: string;
  kind: LinkKind | "email_change_notice";
  language: string;
  link: string | null;
  token: string | null;
  at: string;
}

/** One call of a link's operation, whatever its outcome. */
export interface LinkUse {
  kind: LinkKind | "invitation_preview";
  token: string;
  status: number;
}

export interface Registration {
  company: string;
  slug: string;
  name: string;
  email: string;
  password: string;
  language: string;
  /** The token of the latest link; a resend replaces it. */
  token: string;
  expiresAt: number;
  confirmed: boolean;
}

export interface Invitation {
  token: string;
  company: string;
  role: Role;
  email: string;
  used: boolean;
  revoked: boolean;
}

interface OneTimeLink {
  token: string;
  userId: string;
  expiresAt: number;
  used: boolean;
  /** The new address, for an address change. */
  email?: string;
}

interface IssuedChallenge {
  salt: string;
  challenge: string;
  signature: string;
  maxnumber: number;
  spent: boolean;
}

/** Numbers the browser may have to try: small enough for a test, large enough to be work. */
export const CHALLENGE_MAX = 20_000;
const HOUR = 3_600_000;
const PASSWORD_MIN = 12;
const DISPOSABLE_DOMAINS = new Set(["mailinator.com", "trashmail.test", "throwaway.test"]);
const RESERVED = new Set([
  "admin", "api", "app", "assets", "auth", "billing", "blog", "cdn", "corvane", "dashboard", "dev", "docs", "help",
  "imap", "login", "mail", "mx", "ns", "pop", "portal", "security", "smtp", "staging", "static", "status", "support",
  "test", "webmail", "www",
]);

// Signs challenges; a new one every start, so a proof of an earlier run is worth nothing.
const SECRET = randomBytes(32);

function sign(salt: string, challenge: string, maxnumber: number): string {
  return createHmac("sha256", SECRET).update(`${salt}|${challenge}|${maxnumber}`).digest("hex");
}

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

/** A link token as the pages accept it: 64 lower-case hexadecimal digits. */
export function linkToken(): string {
  return randomBytes(32).toString("hex");
}

function looksLikeEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+$/.test(text);
}

function slugRefusal(slug: string): boolean {
  return (
    slug.length < 3 ||
    slug.length > 40 ||
    /[^a-z0-9-]/.test(slug) ||
    slug.startsWith("-") ||
    slug.endsWith("-") ||
    slug.includes("--") ||
    RESERVED.has(slug)
  );
}

function texts(body: Record<string, unknown> | null, ...names: string[]): Record<string, string> | null {
  const out: Record<string, string> = {};
  for (const name of names) {
    const value = body?.[name];
    if (typeof value !== "string") return null;
    out[name] = value;
  }
  return out;
}

function languageOf(value: string): string {
  return value === "en" || value === "de" ? value : "ru";
}

/** The proof of a registration: Base64 of the UTF-8 JSON that the page built from a challenge of ours. */
function checkProof(state: ServerState, captcha: string): boolean {
  let proof: Record<string, unknown>;
  try {
    const parsed = JSON.parse(Buffer.from(captcha, "base64").toString("utf8")) as unknown;
    if (parsed === null || typeof parsed !== "object") return false;
    proof = parsed as Record<string, unknown>;
  } catch {
    return false;
  }
  const { algorithm, challenge, number, salt, signature } = proof;
  if (typeof challenge !== "string" || typeof salt !== "string" || typeof signature !== "string") return false;
  if (algorithm !== "SHA-256" || typeof number !== "number" || !Number.isInteger(number)) return false;
  const issued = state.collection<IssuedChallenge>("challenges").find((c) => c.salt === salt);
  if (!issued || issued.spent) return false;
  // A challenge answers one request, whatever becomes of it.
  issued.spent = true;
  if (issued.challenge !== challenge || !sameText(issued.signature, signature)) return false;
  if (number < 0 || number > issued.maxnumber) return false;
  return sha256hex(`${salt}${number}`) === challenge;
}

function originOf(c: Ctx): string {
  return new URL(c.req.url).origin;
}

function sendMail(state: ServerState, mail: Omit<SentMail, "at">): void {
  state.collection<SentMail>("mail").push({ ...mail, at: state.now() });
}

function countUse(state: ServerState, kind: LinkUse["kind"], token: unknown, status: number): void {
  state.collection<LinkUse>("link_uses").push({ kind, token: typeof token === "string" ? token : "", status });
}

/** Ends every sign-in of a person: browser sessions and the token families of apps. */
function signOutEverywhere(state: ServerState, user: User): void {
  for (const session of [...state.sessions.values()]) if (session.userId === user.id) state.endSession(session.id);
  for (const family of state.families.values()) if (family.userId === user.id && !family.revoked) state.revokeFamily(family);
}

export function registerSignup(app: App, state: ServerState): void {
  const registrations = () => state.collection<Registration>("registrations");
  const invitations = () => state.collection<Invitation>("invitations");
  const resets = () => state.collection<OneTimeLink>("password_resets");
  const emailChanges = () => state.collection<OneTimeLink>("email_changes");
  const now = () => state.clock();

  app.get("/__test/mail", () => json({ mail: state.collection<SentMail>("mail") }));

  // --- registration -----------------------------------------------------------------------------

  app.get("/api/v1/registrations/challenge", () => {
    const salt = `${randomBytes(12).toString("hex")}.`;
    const number = randomBytes(4).readUInt32BE() % (CHALLENGE_MAX + 1);
    const challenge = sha256hex(`${salt}${number}`);
    const signature = sign(salt, challenge, CHALLENGE_MAX);
    state.collection<IssuedChallenge>("challenges").push({ salt, challenge, signature, maxnumber: CHALLENGE_MAX, spent: false });
    return json({ algorithm: "SHA-256", challenge, maxnumber: CHALLENGE_MAX, salt, signature });
  });

  app.post("/api/v1/registrations", async (c) => {
    const body = texts(await jsonBody(c), "company", "slug", "name", "email", "password", "language", "captcha");
    if (!body) return badRequest(c, "company, slug, name, email, password, language and captcha are texts.");
    if (!checkProof(state, body.captcha)) {
      return problem(c, 400, "captcha_failed", "Bad Request", "The proof of work does not solve a challenge of this server.");
    }
    const email = body.email.trim();
    if (body.company.trim() === "" || body.name.trim() === "" || !looksLikeEmail(email)) {
      return badRequest(c, "The company, the name or the e-mail address is missing.");
    }
    if (slugRefusal(body.slug)) return problem(c, 422, "invalid_slug", "Unprocessable Content", "This address cannot be used.");
    const taken =
      body.slug === state.data.company.slug ||
      registrations().some((r) => r.slug === body.slug && (r.confirmed || r.expiresAt > now()));
    if (taken) return problem(c, 409, "slug_taken", "Conflict", "This address is taken.");
    if (DISPOSABLE_DOMAINS.has(email.split("@")[1]!.toLowerCase())) {
      return problem(c, 422, "disposable_email", "Unprocessable Content", "Disposable addresses cannot be used.");
    }
    if (body.password.length < PASSWORD_MIN) return problem(c, 422, "weak_password", "Unprocessable Content", "The password is too short.");
    const registration: Registration = {
      company: body.company.trim(),
      slug: body.slug,
      name: body.name.trim(),
      email,
      password: body.password,
      language: languageOf(body.language),
      token: linkToken(),
      expiresAt: now() + 24 * HOUR,
      confirmed: false,
    };
    registrations().push(registration);
    sendMail(state, {
      to: email,
      kind: "registration",
      language: registration.language,
      token: registration.token,
      link: `${originOf(c)}/confirm-registration#${registration.token}`,
    });
    return json({ host: `${registration.slug}.corvane.test` }, 201);
  });

  // Answers the same whether or not such a registration waits, so nobody learns who registered.
  app.post("/api/v1/registrations/resend", async (c) => {
    const body = texts(await jsonBody(c), "slug", "email", "language");
    if (!body) return badRequest(c, "slug, email and language are texts.");
    const email = body.email.trim().toLowerCase();
    const registration = registrations().find((r) => !r.confirmed && r.slug === body.slug && r.email.toLowerCase() === email);
    if (registration) {
      registration.token = linkToken();
      registration.expiresAt = now() + 24 * HOUR;
      sendMail(state, {
        to: registration.email,
        kind: "registration",
        language: languageOf(body.language),
        token: registration.token,
        link: `${originOf(c)}/confirm-registration#${registration.token}`,
      });
    }
    return noContent();
  });

  app.post("/api/v1/auth/registration/confirm", async (c) => {
    const token = (await jsonBody(c))?.token;
    const registration = registrations().find((r) => r.token === token && !r.confirmed && r.expiresAt > now());
    const status = registration ? 204 : 400;
    countUse(state, "registration", token, status);
    if (!registration) return problem(c, 400, "registration_invalid", "Bad Request", "The link is invalid or has expired.");
    registration.confirmed = true;
    return noContent();
  });

  // --- invitations ------------------------------------------------------------------------------

  const openInvitation = (token: unknown) =>
    invitations().find((i) => i.token === token && !i.used && !i.revoked);

  app.post("/api/v1/auth/invitation", async (c) => {
    const token = (await jsonBody(c))?.token;
    const invitation = openInvitation(token);
    countUse(state, "invitation_preview", token, invitation ? 200 : 410);
    if (!invitation) return problem(c, 410, "invitation_invalid", "Gone", "The invitation is no longer valid.");
    return json({ company: invitation.company, role: invitation.role, email: invitation.email });
  });

  app.post("/api/v1/auth/invitation/accept", async (c) => {
    const raw = await jsonBody(c);
    const body = texts(raw, "token", "name", "password");
    const invitation = openInvitation(raw?.token);
    const refuse = (status: number, code: string, title: string, detail: string) => {
      countUse(state, "invitation", raw?.token, status);
      return problem(c, status, code, title, detail);
    };
    if (!body) return refuse(400, "invalid_request", "Bad Request", "token, name and password are texts.");
    if (!invitation) return refuse(410, "invitation_invalid", "Gone", "The invitation is no longer valid.");
    if (body.name.trim() === "") return refuse(400, "invalid_request", "Bad Request", "The name is missing.");
    if (body.password.length < PASSWORD_MIN) return refuse(422, "weak_password", "Unprocessable Content", "The password is too short.");
    if (state.userByEmail(invitation.email)) return refuse(409, "user_exists", "Conflict", "This address has an account.");
    invitation.used = true;
    state.data.users.push({
      id: crypto.randomUUID(),
      name: body.name.trim(),
      email: invitation.email,
      role: invitation.role,
      password: body.password,
      totp: "none",
      disabled: false,
      profile_id: null,
      team_ids: [],
    });
    countUse(state, "invitation", body.token, 200);
    return json({ email: invitation.email });
  });

  // --- password reset ---------------------------------------------------------------------------

  // Answers the same for unknown addresses.
  app.post("/api/v1/auth/password-reset", async (c) => {
    const body = texts(await jsonBody(c), "email", "language");
    if (!body || !looksLikeEmail(body.email.trim())) return badRequest(c, "A valid email and a language are needed.");
    const user = state.userByEmail(body.email);
    if (user && !user.disabled) {
      // A new link replaces every earlier one.
      for (const link of resets()) if (link.userId === user.id) link.used = true;
      const token = linkToken();
      resets().push({ token, userId: user.id, expiresAt: now() + HOUR, used: false });
      sendMail(state, { to: user.email, kind: "reset", language: languageOf(body.language), token, link: `${originOf(c)}/reset-password#${token}` });
    }
    return noContent();
  });

  app.post("/api/v1/auth/password-reset/confirm", async (c) => {
    const raw = await jsonBody(c);
    const body = texts(raw, "token", "password");
    const link = resets().find((r) => r.token === raw?.token && !r.used && r.expiresAt > now());
    const user = link ? state.userById(link.userId) : undefined;
    const answer = (status: number, response: Response) => {
      countUse(state, "reset", raw?.token, status);
      return response;
    };
    if (!body) return answer(400, badRequest(c, "token and password are texts."));
    if (!link || !user || user.disabled) {
      return answer(400, problem(c, 400, "reset_invalid", "Bad Request", "The link is no longer valid."));
    }
    if (body.password.length < PASSWORD_MIN) {
      return answer(422, problem(c, 422, "weak_password", "Unprocessable Content", "The password is too short."));
    }
    link.used = true;
    user.password = body.password;
    signOutEverywhere(state, user);
    return answer(204, noContent());
  });

  // --- sign-in address change -------------------------------------------------------------------

  app.post("/api/v1/me/email", async (c) => {
    const p = c.get("principal")!;
    const body = texts(await jsonBody(c), "email", "password", "language");
    if (!body) return badRequest(c, "email, password and language are texts.");
    const email = body.email.trim();
    if (!looksLikeEmail(email)) return badRequest(c, "The new address is not an e-mail address.");
    if (body.password !== p.user.password) return problem(c, 403, "wrong_password", "Forbidden", "Wrong password.");
    if (state.userByEmail(email)) return problem(c, 409, "user_exists", "Conflict", "This address has an account.");
    for (const link of emailChanges()) if (link.userId === p.user.id) link.used = true;
    const token = linkToken();
    emailChanges().push({ token, userId: p.user.id, email, expiresAt: now() + HOUR, used: false });
    const language = languageOf(body.language);
    sendMail(state, { to: email, kind: "email_change", language, token, link: `${originOf(c)}/confirm-email#${token}` });
    sendMail(state, { to: p.user.email, kind: "email_change_notice", language, token: null, link: null });
    return json({ email });
  });

  app.post("/api/v1/auth/email-change/confirm", async (c) => {
    const token = (await jsonBody(c))?.token;
    const link = emailChanges().find((r) => r.token === token && !r.used && r.expiresAt > now());
    const user = link ? state.userById(link.userId) : undefined;
    if (!link || !user || user.disabled || state.userByEmail(link.email!)) {
      countUse(state, "email_change", token, 400);
      return problem(c, 400, "email_change_invalid", "Bad Request", "The link is no longer valid.");
    }
    link.used = true;
    user.email = link.email!;
    signOutEverywhere(state, user);
    countUse(state, "email_change", token, 200);
    return json({ email: user.email });
  });
}
