// Acting on many tickets at once (POST /tickets/bulk, with an outcome per ticket), a ticket's
// newsletter marking, and the trash settings the bulk toolbar reads.
import { type App, type Ctx, me } from "../context.js";
import type { Ticket, User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { iso } from "../util.js";
import { NEXT_STATUSES, selectTickets } from "./main.js";

/** More than this many tickets in one filter request is refused. */
export const BULK_LIMIT = 1000;

const STATUSES = new Set(["open", "pending", "resolved", "closed"]);
const ACTIONS = new Set(["trash", "restore", "purge", "status", "assign", "group", "tag", "untag", "read", "unread", "revert"]);

export interface TrashSettings {
  retention_days: number;
  manual_purge: boolean;
  version: number;
}

/** The company's trash settings, kept in the store's extra collections. */
export function trashSettings(state: ServerState): TrashSettings {
  const list = state.collection<TrashSettings>("trash-settings");
  if (list.length === 0) list.push({ retention_days: 30, manual_purge: true, version: 1 });
  return list[0]!;
}

interface Outcome {
  id: string;
  outcome: string;
  version?: number;
  previous?: Record<string, unknown>;
}

type Fields = Record<string, unknown>;

/** Changes one ticket by the action; the outcome and, for a change that can be reverted, what it was before. */
function applyTo(state: ServerState, t: Ticket, action: string, body: Fields, user: User, previousOf?: unknown): Outcome {
  const touch = (previous?: Record<string, unknown>): Outcome => {
    state.touchTicket(t, user.id);
    return previous ? { id: t.id, outcome: "done", version: t.version, previous } : { id: t.id, outcome: "done", version: t.version };
  };
  switch (action) {
    case "trash": {
      if (t.trash) return { id: t.id, outcome: "in_trash" };
      t.trash = { deleted_by: user.id, purge_at: iso(state.clock() + trashSettings(state).retention_days * 86400_000) };
      t.version++;
      t.updated_at = state.now();
      state.recordChange({ object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id });
      return { id: t.id, outcome: "done", version: t.version };
    }
    case "restore": {
      if (!t.trash) return { id: t.id, outcome: "invalid" };
      t.trash = null;
      return touch();
    }
    case "purge": {
      if (!t.trash) return { id: t.id, outcome: "invalid" };
      state.data.tickets = state.data.tickets.filter((x) => x !== t);
      state.data.messages = state.data.messages.filter((m) => m.ticket_id !== t.id);
      state.recordChange({ object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id });
      return { id: t.id, outcome: "done" };
    }
  }
  if (t.trash) return { id: t.id, outcome: "in_trash" };
  switch (action) {
    case "status": {
      const status = body.status as Ticket["status"];
      if (status === t.status) return { id: t.id, outcome: "invalid_transition" };
      if (!NEXT_STATUSES[t.status].includes(status)) return { id: t.id, outcome: "invalid_transition" };
      const previous = { status: t.status };
      t.status = status;
      return touch(previous);
    }
    case "assign": {
      const previous = { assignee_id: t.assignee_id };
      t.assignee_id = (body.assignee_id as string | null) ?? null;
      return touch(previous);
    }
    case "group": {
      const previous = { group_id: t.group_id };
      t.group_id = (body.group_id as string | null) ?? null;
      return touch(previous);
    }
    case "tag":
    case "untag": {
      const tag = body.tag as string;
      const has = t.tags.includes(tag);
      if (action === "tag" ? has : !has) return { id: t.id, outcome: "invalid" };
      const previous = { tags: [...t.tags] };
      t.tags = action === "tag" ? [...t.tags, tag] : t.tags.filter((x) => x !== tag);
      return touch(previous);
    }
    case "read":
    case "unread": {
      const read = t.read_by.includes(user.id);
      if (action === "read" && !read) t.read_by.push(user.id);
      if (action === "unread") t.read_by = t.read_by.filter((id) => id !== user.id);
      return { id: t.id, outcome: "done", version: t.version };
    }
    case "revert": {
      const previous = previousOf as Record<string, unknown> | undefined;
      if (!previous || typeof previous !== "object") return { id: t.id, outcome: "invalid" };
      if ("status" in previous && typeof previous.status === "string") t.status = previous.status as Ticket["status"];
      if ("assignee_id" in previous) t.assignee_id = (previous.assignee_id as string | null) ?? null;
      if ("group_id" in previous) t.group_id = (previous.group_id as string | null) ?? null;
      if (Array.isArray(previous.tags)) t.tags = previous.tags.filter((x): x is string => typeof x === "string");
      return touch();
    }
  }
  return { id: t.id, outcome: "invalid" };
}

/** Checks the action's own fields; a text for the 400 answer when they are wrong. */
function fieldProblem(state: ServerState, action: string, body: Fields): string | null {
  if (action === "status" && (typeof body.status !== "string" || !STATUSES.has(body.status))) return "Unknown status.";
  if (action === "assign" && body.assignee_id !== null && !(typeof body.assignee_id === "string" && state.userById(body.assignee_id))) {
    return "Unknown person.";
  }
  if (action === "group" && body.group_id !== null && !state.data.groups.some((g) => g.id === body.group_id)) return "Unknown group.";
  if ((action === "tag" || action === "untag") && (typeof body.tag !== "string" || body.tag.trim() === "" || body.tag.trim().length > 50)) {
    return "A tag of 1 to 50 characters is expected.";
  }
  return null;
}

function filterQuery(filter: Fields): URLSearchParams {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(filter)) if (v !== undefined && v !== null) q.set(k, String(v));
  return q;
}

export function registerBulk(app: App, state: ServerState): void {
  app.post("/api/v1/tickets/bulk", async (c) => {
    const user = me(c);
    const body = await jsonBody(c);
    const action = typeof body?.action === "string" ? body.action : "";
    if (!body || !ACTIONS.has(action)) return badRequest(c, "Unknown action.");
    if (typeof body.tag === "string") body.tag = body.tag.trim();
    const wrong = fieldProblem(state, action, body);
    if (wrong) return badRequest(c, wrong);

    type Entry = { id: string; version?: unknown; previous?: unknown };
    let entries: Entry[];
    if (body.filter !== undefined) {
      if (action === "revert") return badRequest(c, "A revert names its tickets.");
      if (body.filter === null || typeof body.filter !== "object" || Array.isArray(body.filter)) return badRequest(c, "The filter is an object.");
      const selected = selectTickets(state, filterQuery(body.filter as Fields), user);
      if (typeof selected === "string") return badRequest(c, `Unknown ${selected}.`);
      if (selected.length > BULK_LIMIT) {
        return problem(c, 422, "too_many_tickets", "Unprocessable Content", `More than ${BULK_LIMIT} tickets match the filter.`);
      }
      entries = selected.map((t) => ({ id: t.id }));
    } else if (Array.isArray(body.tickets)) {
      if (body.tickets.length > BULK_LIMIT) {
        return problem(c, 422, "too_many_tickets", "Unprocessable Content", `More than ${BULK_LIMIT} tickets.`);
      }
      entries = [];
      for (const x of body.tickets as unknown[]) {
        if (!x || typeof x !== "object" || typeof (x as Entry).id !== "string") return badRequest(c, "Each ticket is {id, version}.");
        entries.push(x as Entry);
      }
    } else {
      return badRequest(c, "Give a filter or the tickets.");
    }

    const mayPurge = user.role === "admin";
    const results: Outcome[] = [];
    for (const entry of entries) {
      const t = state.ticket(entry.id);
      if (!t) {
        results.push({ id: entry.id, outcome: "not_found" });
        continue;
      }
      if (user.role === "auditor" || (action === "purge" && !mayPurge)) {
        results.push({ id: t.id, outcome: "forbidden" });
        continue;
      }
      if (typeof entry.version === "number" && entry.version !== t.version) {
        results.push({ id: t.id, outcome: "version_conflict" });
        continue;
      }
      results.push(applyTo(state, t, action, body, user, entry.previous));
    }
    const done = results.filter((r) => r.outcome === "done").length;
    return json({ total: results.length, done, results });
  });

  // Marking one ticket a newsletter or a request; with remember, the sender's (or the domain's) other tickets follow.
  app.put("/api/v1/tickets/:ticket/newsletter", async (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    if (me(c).role === "auditor") return forbidden(c);
    if (t.trash) return problem(c, 409, "ticket_in_trash", "Conflict", "The ticket is in the trash.");
    const stale = checkIfMatch(c, t.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    if (!body || typeof body.newsletter !== "boolean") return badRequest(c, "newsletter is true or false.");
    const remember = body.remember;
    if (remember !== undefined && remember !== "sender" && remember !== "domain") return badRequest(c, "remember is sender or domain.");
    if (remember !== undefined && !t.last_from) return badRequest(c, "The ticket has no sender.", "no_sender");
    const reason = body.newsletter ? (remember ? "sender_rule" : "manual") : null;
    t.newsletter = reason;
    state.touchTicket(t, me(c).id);
    let moved = 0;
    if (remember !== undefined) {
      const address = t.last_from!.toLowerCase();
      const domain = address.split("@")[1] ?? "";
      for (const other of state.data.tickets) {
        if (other === t || other.trash || !other.last_from) continue;
        const from = other.last_from.toLowerCase();
        const same = remember === "sender" ? from === address : from.endsWith(`@${domain}`);
        if (!same || (other.newsletter !== null) === body.newsletter) continue;
        other.newsletter = reason;
        state.touchTicket(other, me(c).id);
        moved++;
      }
    }
    return json({ moved, version: t.version });
  });

  app.get("/api/v1/settings/trash", (c) => {
    const { retention_days, manual_purge } = trashSettings(state);
    return json({ trash_days: retention_days, manual_purge });
  });
}
