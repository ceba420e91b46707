// Afterbuy connections: an account's two tokens (kept, never answered) and the ticket groups whose mail
// shows its orders. A group belongs to one connection at most. Made on first use with one connection.
//
// Tokens stand for Afterbuy's answer: a partner token that starts with "refused" is refused with
// Afterbuy's words, one that starts with "unavailable" finds Afterbuy not answering.
import { type App, type Ctx, me } from "../context.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

export interface ConnectionRecord {
  id: string;
  version: number;
  name: string;
  groups: string[];
  partner_token: string;
  account_token: string;
}

const TOKEN_LIMIT = 500;

export const connectionsOf = (state: ServerState) => state.collection<ConnectionRecord>("afterbuy-connections");

function made(state: ServerState): void {
  if (state.data.extra.has("afterbuy.made")) return;
  state.data.extra.set("afterbuy.made", []);
  const sales = state.data.groups.find((g) => g.name === "Sales");
  connectionsOf(state).push({
    id: crypto.randomUUID(),
    version: 1,
    name: "Shop Berlin",
    groups: sales ? [sales.id] : [],
    partner_token: "partner-seed",
    account_token: "account-seed",
  });
}

function answer(record: ConnectionRecord) {
  return { id: record.id, version: record.version, name: record.name, groups: record.groups };
}

function token(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" || /\s/.test(text) || Array.from(text).length > TOKEN_LIMIT ? null : text;
}

function nameOf(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const name = value.trim();
  return name === "" || Array.from(name).length > 200 ? null : name;
}

/** Afterbuy's verdict on a pair of tokens, as a refusal, or null when it takes them. */
function checkTokens(c: Ctx, partner: string): Response | null {
  if (partner.startsWith("refused")) {
    return problem(c, 422, "afterbuy_refused", "Unprocessable Content", "PartnerToken unknown (error 9).");
  }
  if (partner.startsWith("unavailable")) {
    return problem(c, 503, "afterbuy_unavailable", "Service Unavailable", "Afterbuy did not answer.");
  }
  return null;
}

/** The groups, or a refusal: unknown groups, or a group another connection holds. */
function checkGroups(state: ServerState, c: Ctx, groups: unknown, self: string | null): string[] | Response {
  if (!Array.isArray(groups) || !groups.every((g) => typeof g === "string")) return badRequest(c, "groups must be a list of group ids.");
  const known = new Set(state.data.groups.map((g) => g.id));
  if (!groups.every((g) => known.has(g))) return badRequest(c, "An unknown group.");
  for (const other of connectionsOf(state)) {
    if (other.id !== self && other.groups.some((g) => groups.includes(g))) {
      return problem(c, 409, "afterbuy_group_taken", "Conflict", other.name);
    }
  }
  return [...new Set(groups as string[])];
}

export function registerAfterbuy(app: App, state: ServerState): void {
  const may = (c: Ctx) => holds(state, me(c), "integrations.edit");
  const nameTaken = (c: Ctx) => problem(c, 409, "name_taken", "Conflict", "A connection with this name exists.");
  const taken = (name: string, self: string | null) =>
    connectionsOf(state).some((x) => x.id !== self && x.name.toLowerCase() === name.toLowerCase());

  app.get("/api/v1/afterbuy/connections", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    return json({ items: connectionsOf(state).map(answer) });
  });

  app.post("/api/v1/afterbuy/connections", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const body = await jsonBody(c);
    const name = nameOf(body?.name);
    const partner = token(body?.partner_token);
    const account = token(body?.account_token);
    if (name === null || partner === null || account === null) return badRequest(c, "Check the name and tokens.");
    if (taken(name, null)) return nameTaken(c);
    const groups = checkGroups(state, c, body?.groups, null);
    if (groups instanceof Response) return groups;
    const refused = checkTokens(c, partner);
    if (refused) return refused;
    const record: ConnectionRecord = { id: crypto.randomUUID(), version: 1, name, groups, partner_token: partner, account_token: account };
    connectionsOf(state).push(record);
    return written(record.version, answer(record), 201);
  });

  app.put("/api/v1/afterbuy/connections/:id", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const record = connectionsOf(state).find((x) => x.id === c.req.param("id"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    const name = nameOf(body?.name);
    if (name === null) return badRequest(c, "Check the name.");
    if (taken(name, record.id)) return nameTaken(c);
    const groups = checkGroups(state, c, body?.groups, record.id);
    if (groups instanceof Response) return groups;
    Object.assign(record, { name, groups, version: record.version + 1 });
    return written(record.version, answer(record));
  });

  app.post("/api/v1/afterbuy/connections/:id/tokens", async (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const record = connectionsOf(state).find((x) => x.id === c.req.param("id"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    const partner = token(body?.partner_token);
    const account = token(body?.account_token);
    if (partner === null || account === null) return badRequest(c, "Check the tokens.");
    const refused = checkTokens(c, partner);
    if (refused) return refused;
    Object.assign(record, { partner_token: partner, account_token: account, version: record.version + 1 });
    return written(record.version, answer(record));
  });

  app.delete("/api/v1/afterbuy/connections/:id", (c) => {
    if (!may(c)) return forbidden(c);
    made(state);
    const list = connectionsOf(state);
    const index = list.findIndex((x) => x.id === c.req.param("id"));
    if (index < 0) return notFound(c);
    const stale = checkIfMatch(c, list[index]!.version);
    if (stale) return stale;
    list.splice(index, 1);
    return noContent();
  });
}
