// Signatures: the company's signatures with their groups, defaults and the fallback; each person's own
// signature; each mailbox's signature. Single signatures are created with "If-None-Match: *" and changed
// or removed with "If-Match" against their version.
import { randomUUID } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import { badRequest, checkIfMatch, checkIfNoneMatchStar, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

export interface SignatureGroup {
  group_id: string;
  default: boolean;
}

export interface CompanySignature {
  id: string;
  version: number;
  name: string;
  body_html: string;
  body_text: string;
  ungrouped: boolean;
  fallback: boolean;
  groups: SignatureGroup[];
  updated_at: string;
}

export interface SingleSignature {
  version: number;
  body_html: string;
  body_text: string;
}

/** The placeholders a signature may hold. */
export const SIGNATURE_VARIABLES = ["agent.name", "agent.email", "mailbox.address", "group.name", "ticket.number"] as const;

/** The server's limit of company signatures. */
export const SIGNATURE_LIMIT = 500;

const NAME_LIMIT = 100;
const BODY_LIMIT = 20_000;

export function companySignatures(state: ServerState): CompanySignature[] {
  return state.collection<CompanySignature>("signatures");
}

interface SingleEntry {
  kind: "user" | "mailbox";
  /** The person's or the mailbox's id. */
  key: string;
  signature: SingleSignature;
}

/** Own signatures (by person id) or mailbox signatures (by mailbox id). */
function singles(state: ServerState, kind: SingleEntry["kind"]) {
  const list = state.collection<SingleEntry>("single-signatures");
  return {
    get: (key: string) => list.find((e) => e.kind === kind && e.key === key)?.signature,
    set: (key: string, signature: SingleSignature) => {
      const found = list.find((e) => e.kind === kind && e.key === key);
      if (found) found.signature = signature;
      else list.push({ kind, key, signature });
    },
    delete: (key: string) => {
      const at = list.findIndex((e) => e.kind === kind && e.key === key);
      if (at >= 0) list.splice(at, 1);
    },
  };
}

export function ownSignature(state: ServerState, userId: string): SingleSignature | undefined {
  return singles(state, "user").get(userId);
}

export function mailboxSignature(state: ServerState, mailboxId: string): SingleSignature | undefined {
  return singles(state, "mailbox").get(mailboxId);
}

/** Whether every placeholder of the text is a known variable. */
export function knownVariables(text: string): boolean {
  for (const match of text.matchAll(/\{\{([^{}]+)\}\}/g)) {
    if (!(SIGNATURE_VARIABLES as readonly string[]).includes(match[1]!.trim())) return false;
  }
  return true;
}

function codePoints(text: string): number {
  return Array.from(text).length;
}

/** The body texts of a signature, or a reason to refuse them. */
function bodyOf(body: Record<string, unknown> | null): { body_html: string; body_text: string } | string {
  const html = body?.body_html;
  const text = body?.body_text;
  if (typeof html !== "string" || typeof text !== "string") return "body_html and body_text are texts.";
  if (text.trim() === "") return "The signature has no text.";
  if (codePoints(html) > BODY_LIMIT || codePoints(text) > BODY_LIMIT) return "The signature is too long.";
  if (!knownVariables(html) || !knownVariables(text)) return "The signature holds an unknown variable.";
  return { body_html: html, body_text: text };
}

type Parsed = Omit<CompanySignature, "id" | "version" | "updated_at">;

function parseCompany(state: ServerState, body: Record<string, unknown> | null): Parsed | string {
  const name = typeof body?.name === "string" ? body.name.trim() : "";
  if (name === "" || codePoints(name) > NAME_LIMIT) return "name is 1 to 100 characters.";
  const texts = bodyOf(body);
  if (typeof texts === "string") return texts;
  if (typeof body!.ungrouped !== "boolean" || typeof body!.fallback !== "boolean") return "ungrouped and fallback are booleans.";
  const raw = body!.groups;
  if (!Array.isArray(raw)) return "groups is a list.";
  const known = new Set(state.data.groups.map((g) => g.id));
  const groups: SignatureGroup[] = [];
  for (const entry of raw as unknown[]) {
    const e = entry as Record<string, unknown> | null;
    if (!e || typeof e.group_id !== "string" || typeof e.default !== "boolean") return "Each group has group_id and default.";
    if (!known.has(e.group_id)) return `There is no group ${e.group_id}.`;
    if (groups.some((g) => g.group_id === e.group_id)) return "A group is named twice.";
    groups.push({ group_id: e.group_id, default: e.default });
  }
  return { name, ...texts, ungrouped: body!.ungrouped, fallback: body!.fallback, groups };
}

/** A new fallback or a new default takes the mark from the signature that held it so far. */
function takeMarks(state: ServerState, record: CompanySignature): void {
  for (const other of companySignatures(state)) {
    if (other.id === record.id) continue;
    let changed = false;
    if (record.fallback && other.fallback) {
      other.fallback = false;
      changed = true;
    }
    for (const group of other.groups) {
      if (group.default && record.groups.some((g) => g.group_id === group.group_id && g.default)) {
        group.default = false;
        changed = true;
      }
    }
    if (changed) {
      other.version++;
      other.updated_at = state.now();
    }
  }
}

function nameTaken(state: ServerState, name: string, except: string | null): boolean {
  const folded = name.toLocaleLowerCase();
  return companySignatures(state).some((s) => s.id !== except && s.name.toLocaleLowerCase() === folded);
}

const taken = (c: Ctx) => problem(c, 409, "name_taken", "Conflict", "A signature of this name exists already.");

function registerSingle(
  app: App,
  state: ServerState,
  path: string,
  keyOf: (c: Ctx) => string | Response,
  kind: "user" | "mailbox",
): void {
  app.get(path, (c) => {
    const key = keyOf(c);
    if (key instanceof Response) return key;
    const found = singles(state, kind).get(key);
    return found ? written(found.version, found) : notFound(c, "There is no signature yet.");
  });
  app.put(path, async (c) => {
    const key = keyOf(c);
    if (key instanceof Response) return key;
    const map = singles(state, kind);
    const found = map.get(key);
    const refused = found ? checkIfMatch(c, found.version) : null;
    if (refused) return refused;
    const exists = checkIfNoneMatchStar(c, found !== undefined);
    if (exists) return exists;
    if (!found && c.req.header("if-match") !== undefined) {
      return problem(c, 412, "version_conflict", "Precondition Failed", "The signature was removed meanwhile.");
    }
    const texts = bodyOf(await jsonBody(c));
    if (typeof texts === "string") return badRequest(c, texts);
    const next: SingleSignature = { version: (found?.version ?? 0) + 1, ...texts };
    map.set(key, next);
    return written(next.version, next, found ? 200 : 201);
  });
  app.delete(path, (c) => {
    const key = keyOf(c);
    if (key instanceof Response) return key;
    const map = singles(state, kind);
    const found = map.get(key);
    if (!found) return notFound(c, "There is no signature.");
    const refused = checkIfMatch(c, found.version);
    if (refused) return refused;
    map.delete(key);
    return noContent();
  });
}

export function registerSignatures(app: App, state: ServerState): void {
  const refuse = (c: Ctx) => (holds(state, me(c), "signatures.edit") ? null : forbidden(c, "The right signatures.edit is needed."));

  app.get("/api/v1/signatures", (c) => {
    const refused = refuse(c);
    if (refused) return refused;
    const q = (c.req.query("q") ?? "").trim().toLocaleLowerCase();
    const items = companySignatures(state)
      .filter((s) => q === "" || s.name.toLocaleLowerCase().includes(q))
      .sort((a, b) => a.name.localeCompare(b.name));
    return json({ items });
  });

  app.post("/api/v1/signatures", async (c) => {
    const refused = refuse(c);
    if (refused) return refused;
    const parsed = parseCompany(state, await jsonBody(c));
    if (typeof parsed === "string") return badRequest(c, parsed);
    if (nameTaken(state, parsed.name, null)) return taken(c);
    const list = companySignatures(state);
    if (list.length >= SIGNATURE_LIMIT) return problem(c, 422, "limit_reached", "Unprocessable Content", "The company has 500 signatures already.");
    const record: CompanySignature = { id: randomUUID(), version: 1, ...parsed, updated_at: state.now() };
    takeMarks(state, record);
    list.push(record);
    return written(record.version, record, 201);
  });

  app.put("/api/v1/signatures/:signature", async (c) => {
    const refused = refuse(c);
    if (refused) return refused;
    const record = companySignatures(state).find((s) => s.id === c.req.param("signature"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const parsed = parseCompany(state, await jsonBody(c));
    if (typeof parsed === "string") return badRequest(c, parsed);
    if (nameTaken(state, parsed.name, record.id)) return taken(c);
    Object.assign(record, parsed, { version: record.version + 1, updated_at: state.now() });
    takeMarks(state, record);
    return written(record.version, record);
  });

  app.delete("/api/v1/signatures/:signature", (c) => {
    const refused = refuse(c);
    if (refused) return refused;
    const list = companySignatures(state);
    const at = list.findIndex((s) => s.id === c.req.param("signature"));
    if (at < 0) return notFound(c);
    const stale = checkIfMatch(c, list[at]!.version);
    if (stale) return stale;
    list.splice(at, 1);
    return noContent();
  });

  registerSingle(app, state, "/api/v1/me/signature", (c) => me(c).id, "user");
  registerSingle(
    app,
    state,
    "/api/v1/mail-accounts/:account/signature",
    (c) => {
      if (!holds(state, me(c), "mailboxes.edit")) return forbidden(c, "The right mailboxes.edit is needed.");
      const id = c.req.param("account") ?? "";
      return state.data.mailAccounts.some((m) => m.id === id) ? id : notFound(c, "There is no such mailbox.");
    },
    "mailbox",
  );
}
