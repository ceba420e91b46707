// The ticket reader's endpoints: internal notes with mentions, the ticket's readers and contacts, its
// change history, ERP orders, files sent as links, the ticket's notes and files, the outbox the card
// shows, and purging from the trash. Records live in collections of the store and are added to by
// the endpoints and by tests; a ticket's history starts with its creation and messages.
import { type App, type Ctx, me } from "../context.js";
import type { Ticket, User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { decodeCursor, encodeCursor } from "../util.js";
import { trashSettings } from "./bulk.js";
import { legalHoldsOf } from "./privacy.js";

export interface TicketNote {
  id: string;
  ticket_id: string;
  author_id: string;
  body: string;
  mentions: string[];
  version: number;
  created_at: string;
  updated_at: string;
}

export interface TicketEvent {
  id: string;
  ticket_id: string;
  type: string;
  actor: { type: string; id: string | null } | null;
  payload: Record<string, unknown>;
  created_at: string;
}

/** An outgoing mail on its way; `steps` are the states it still goes through, one per read of the card. */
export interface OutboxRecord {
  id: string;
  ticket_id: string;
  status: "queued" | "sending" | "sent" | "failed";
  kind: "reply" | "forward" | "autoreply";
  by_rule: boolean;
  to: string[];
  last_error: string | null;
  body_text: string;
  steps: ("queued" | "sending" | "sent" | "failed")[];
}

export interface SharedFileRecord {
  id: string;
  ticket_id: string;
  filename: string;
  size: number;
  revoked: boolean;
  expires_at: string | null;
  downloads: number;
  created_by: string | null;
}

export interface ErpOrdersRecord {
  ticket_id: string;
  connected: boolean;
  unavailable: boolean;
  orders: Record<string, unknown>[];
}

const NOTE_LIMIT = 20_000;

function limitOf(c: Ctx, fallback: number, max: number): number {
  const n = Number(c.req.query("limit") ?? fallback);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : fallback;
}

/** One page of `list` after the cursor, with the cursor of the next page when there is one. */
function page<T>(c: Ctx, list: T[], scope: string, limit: number): { items: T[]; next_cursor: string | null } | Response {
  const offset = decodeCursor(c.req.query("cursor"), scope);
  if (offset === "invalid") return badRequest(c, "The cursor is not valid.", "invalid_cursor");
  const from = offset ?? 0;
  const items = list.slice(from, from + limit);
  return { items, next_cursor: from + limit < list.length ? encodeCursor(from + limit, scope) : null };
}

/** The people who can read a ticket: every active person of the company. */
function readersOf(state: ServerState): User[] {
  return state.data.users.filter((u) => !u.disabled);
}

function mayWrite(user: User): boolean {
  return user.role !== "auditor";
}

function publicNote(n: TicketNote) {
  const { ticket_id: _t, ...note } = n;
  return note;
}

/** The history of a ticket: its creation and messages, then whatever was recorded since. */
export function eventsOf(state: ServerState, t: Ticket): TicketEvent[] {
  const all = state.collection<TicketEvent>("ticketEvents");
  if (!all.some((e) => e.id === `${t.id}-created`)) {
    all.push({ id: `${t.id}-created`, ticket_id: t.id, type: "created", actor: null, payload: {}, created_at: t.created_at });
    for (const m of state.data.messages.filter((x) => x.ticket_id === t.id)) {
      all.push({ id: `${m.id}-added`, ticket_id: t.id, type: "message_added", actor: m.direction === "out" ? { type: "user", id: t.assignee_id } : null, payload: {}, created_at: m.sent_at });
    }
  }
  return all.filter((e) => e.ticket_id === t.id).sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
}

/** The outbox of a ticket as the card shows it; each read moves an entry one step on. */
export function outboxOf(state: ServerState, ticketId: string) {
  return state
    .collection<OutboxRecord>("outbox")
    .filter((o) => o.ticket_id === ticketId)
    .map((o) => {
      const next = o.steps.shift();
      if (next) o.status = next;
      const { ticket_id: _t, steps: _s, ...entry } = o;
      return entry;
    });
}

export function registerReader(app: App, state: ServerState): void {
  const notes = () => state.collection<TicketNote>("notes");

  const ticketOr404 = (c: Ctx): Ticket | Response => state.ticket(c.req.param("ticket") ?? "") ?? notFound(c);

  app.get("/api/v1/tickets/:ticket/readers", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    return json({ users: readersOf(state).map((u) => u.id) });
  });

  app.get("/api/v1/tickets/:ticket/notes", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const list = notes()
      .filter((n) => n.ticket_id === t.id)
      .sort((a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : a.id < b.id ? -1 : 1));
    const result = page(c, list, `notes ${t.id}`, limitOf(c, 100, 100));
    if (result instanceof Response) return result;
    return json({ notes: result.items.map(publicNote), next_cursor: result.next_cursor });
  });

  const checkNote = async (c: Ctx): Promise<{ body: string; mentions: string[] } | Response> => {
    const body = await jsonBody(c);
    if (!body || typeof body.body !== "string" || body.body.trim() === "" || body.body.length > NOTE_LIMIT) {
      return badRequest(c, "The note needs a text of at most 20 000 characters.");
    }
    const mentions = body.mentions ?? [];
    const readers = new Set(readersOf(state).map((u) => u.id));
    if (!Array.isArray(mentions) || !mentions.every((m) => typeof m === "string" && readers.has(m))) {
      return badRequest(c, "Only active colleagues who can read the ticket can be mentioned.");
    }
    return { body: body.body, mentions: [...new Set(mentions as string[])] };
  };

  const notifyMentions = (t: Ticket, author: User, mentions: string[], before: string[] = []) => {
    for (const id of mentions) {
      if (id === author.id || before.includes(id)) continue;
      const user = state.userById(id);
      if (user) state.notify(user, { type: "mention", ticket_id: t.id, actor: { type: "user", id: author.id } });
    }
  };

  app.post("/api/v1/tickets/:ticket/notes", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    if (!mayWrite(me(c))) return forbidden(c);
    const input = await checkNote(c);
    if (input instanceof Response) return input;
    const now = state.now();
    const note: TicketNote = { id: crypto.randomUUID(), ticket_id: t.id, author_id: me(c).id, ...input, version: 1, created_at: now, updated_at: now };
    notes().push(note);
    notifyMentions(t, me(c), note.mentions);
    state.recordChange({ object_type: "note", object_id: note.id, op: "create", ticket_id: t.id });
    return json(publicNote(note), 201);
  });

  const noteOf = (c: Ctx, t: Ticket): TicketNote | Response => {
    const note = notes().find((n) => n.id === c.req.param("note") && n.ticket_id === t.id);
    if (!note) return notFound(c);
    if (note.author_id !== me(c).id) return forbidden(c, "Only the author changes a note.");
    return checkIfMatch(c, note.version) ?? note;
  };

  app.put("/api/v1/tickets/:ticket/notes/:note", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const note = noteOf(c, t);
    if (note instanceof Response) return note;
    const input = await checkNote(c);
    if (input instanceof Response) return input;
    const before = note.mentions;
    note.body = input.body;
    note.mentions = input.mentions;
    note.version++;
    note.updated_at = state.now();
    notifyMentions(t, me(c), note.mentions, before);
    state.recordChange({ object_type: "note", object_id: note.id, op: "update", ticket_id: t.id });
    return json(publicNote(note));
  });

  app.delete("/api/v1/tickets/:ticket/notes/:note", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const note = noteOf(c, t);
    if (note instanceof Response) return note;
    const list = notes();
    list.splice(list.indexOf(note), 1);
    state.recordChange({ object_type: "note", object_id: note.id, op: "delete", ticket_id: t.id });
    return noContent();
  });

  app.get("/api/v1/tickets/:ticket/events", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const result = page(c, eventsOf(state, t), `events ${t.id}`, limitOf(c, 100, 100));
    if (result instanceof Response) return result;
    return json({ events: result.items.map(({ ticket_id: _t, ...e }) => e), next_cursor: result.next_cursor });
  });

  app.get("/api/v1/tickets/:ticket/contacts", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const first = state.data.messages.find((m) => m.ticket_id === t.id && m.direction === "in");
    return json({
      contacts: [{ id: `contact-${t.number}`, display_name: first?.from_name ?? null, email: t.contact_email, company: null }],
    });
  });

  app.get("/api/v1/tickets/:ticket/afterbuy-orders", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const record = state.collection<ErpOrdersRecord>("afterbuyOrders").find((o) => o.ticket_id === t.id);
    return json(record ? { connected: record.connected, unavailable: record.unavailable, orders: record.orders } : { connected: false, unavailable: false, orders: [] });
  });

  app.get("/api/v1/tickets/:ticket/shared-files", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const files = state.collection<SharedFileRecord>("sharedFiles").filter((f) => f.ticket_id === t.id);
    return json({ files: files.map(({ ticket_id: _t, ...f }) => f) });
  });

  app.delete("/api/v1/tickets/:ticket/shared-files/:file", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const file = state.collection<SharedFileRecord>("sharedFiles").find((f) => f.id === c.req.param("file") && f.ticket_id === t.id);
    if (!file) return notFound(c);
    if (me(c).role !== "admin" && file.created_by !== me(c).id) return forbidden(c, "Only its author or an administrator can revoke the link.");
    file.revoked = true;
    return noContent();
  });

  app.post("/api/v1/tickets/:ticket/purge", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    if (me(c).role !== "admin") return forbidden(c);
    if (!t.trash) return problem(c, 409, "not_in_trash", "Conflict", "Only a ticket in the trash can be purged.");
    if (!trashSettings(state).manual_purge) return problem(c, 409, "manual_purge_off", "Conflict", "Manual purging is switched off.");
    if (legalHoldsOf(state).some((h) => h.released_at === null && (h.ticket_id === t.id || h.ticket_id === null))) {
      return problem(c, 409, "legal_hold", "Conflict", "The ticket is under a legal hold.");
    }
    const stale = checkIfMatch(c, t.version);
    if (stale) return stale;
    state.data.tickets.splice(state.data.tickets.indexOf(t), 1);
    state.recordChange({ object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id });
    return noContent();
  });

  // The ticket's notes and files are the workspace's records (routes/workspace.ts).
}
