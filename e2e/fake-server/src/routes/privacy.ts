// The data-protection settings: the retention record, legal holds, erasure requests and exports of a
// person's data. The records live in the store's extra collections and are made on first use.
// Erasure requests and exports move one step on each read of their list, so a page that polls sees them finish.
import { type App, type Ctx, me } from "../context.js";
import { badRequest, forbidden, json, jsonBody, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { iso } from "../util.js";
import { holds } from "./settings.js";

type Priority = "archive_wins" | "erasure_wins";

interface RetentionRecord {
  retention_years: number;
  min_years: number;
  max_years: number;
  locked: boolean;
  erasure_priority: Priority;
}

interface HoldRecord {
  id: string;
  reason: string;
  ticket_id: string | null;
  created_at: string;
  released_at: string | null;
}

interface ErasureRecord {
  id: string;
  address: string;
  requested_at: string;
  resolution: Priority;
  status: "pending" | "shredding" | "done";
  completed_at: string | null;
  outcome?: Record<string, number | boolean>;
  justification?: { grounds: string[]; kept_until: string | null; held_tickets: { id: string; number: number }[] };
}

interface ExportRecord {
  id: string;
  address: string;
  requested_at: string;
  status: "pending" | "ready" | "expired";
  expires_at: string | null;
  messages: number;
  unreadable: number;
  size: number;
}

const DAY = 86_400_000;
const REASON_LIMIT = 500;
/** An empty ZIP archive: only the end-of-central-directory record. */
const EMPTY_ZIP = Buffer.concat([Buffer.from([0x50, 0x4b, 0x05, 0x06]), Buffer.alloc(18)]);

export function retentionOf(state: ServerState): RetentionRecord {
  const list = state.collection<RetentionRecord>("retention");
  if (list.length === 0) list.push({ retention_years: 10, min_years: 6, max_years: 30, locked: false, erasure_priority: "archive_wins" });
  return list[0]!;
}

/** The end of the term of a message received now: midnight UTC on 1 January after the term's last year. */
function keptUntil(state: ServerState, years: number): string {
  const year = new Date(state.clock()).getUTCFullYear();
  return new Date(Date.UTC(year + 1 + years, 0, 1)).toISOString();
}

function retentionAnswer(state: ServerState) {
  const r = retentionOf(state);
  return { ...r, kept_until: keptUntil(state, r.retention_years) };
}

/** The legal holds; the first ticket is held for a court case from the start. */
export function legalHoldsOf(state: ServerState): HoldRecord[] {
  const list = state.collection<HoldRecord>("legal-holds");
  if (list.length === 0 && !state.data.extra.has("legal-holds.made")) {
    state.data.extra.set("legal-holds.made", []);
    const ticket = state.data.tickets[0];
    if (ticket) {
      list.push({ id: crypto.randomUUID(), reason: "Case 4 O 112/26", ticket_id: ticket.id, created_at: iso(state.clock() - 30 * DAY), released_at: null });
    }
  }
  return list;
}

const erasures = (state: ServerState) => state.collection<ErasureRecord>("erasure-requests");
const exportsOf = (state: ServerState) => state.collection<ExportRecord>("subject-exports");

/** One bare address: no name, no brackets, no list. */
function bareAddress(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const address = value.trim().toLowerCase();
  return /^[^\s@<>,;"()]+@[^\s@<>,;"()]+\.[^\s@<>,;"()]+$/.test(address) ? address : null;
}

function isCompanyAddress(state: ServerState, address: string): boolean {
  return (
    state.data.users.some((u) => u.email.toLowerCase() === address) ||
    state.data.mailAccounts.some((m) => m.address.toLowerCase() === address)
  );
}

function heldTicketIds(state: ServerState): Set<string> {
  return new Set(legalHoldsOf(state).filter((h) => h.released_at === null && h.ticket_id !== null).map((h) => h.ticket_id!));
}

function finishErasure(state: ServerState, request: ErasureRecord): void {
  const tickets = state.data.tickets.filter((t) => t.contact_email.toLowerCase() === request.address);
  const heldIds = heldTicketIds(state);
  const held = tickets.filter((t) => heldIds.has(t.id));
  const free = tickets.length - held.length;
  const erase = request.resolution === "erasure_wins";
  request.status = "done";
  request.completed_at = state.now();
  request.outcome = {
    erased: erase ? free : 0,
    held: held.length,
    pseudonymized: erase ? held.length : tickets.length,
    tickets_emptied: erase ? free : 0,
    replies_cancelled: 0,
    key_destroyed: erase,
  };
  const grounds = erase ? [] : ["retention_obligation"];
  if (held.length > 0) grounds.push("legal_claims");
  if (erase && held.length > 0) grounds.push("other_participants");
  request.justification = {
    grounds,
    kept_until: erase ? null : keptUntil(state, retentionOf(state).retention_years),
    held_tickets: held.map((t) => ({ id: t.id, number: t.number })),
  };
}

function mayEdit(state: ServerState, c: Ctx): boolean {
  return holds(state, me(c), "privacy.edit");
}

export function registerPrivacy(app: App, state: ServerState): void {
  app.get("/api/v1/tenant/retention", (c) => (mayEdit(state, c) ? json(retentionAnswer(state)) : forbidden(c)));

  app.put("/api/v1/tenant/retention", async (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "The body must be a JSON object.");
    if (body.confirm !== true) return badRequest(c, "A change of the term must be confirmed.", "confirmation_required");
    const record = retentionOf(state);
    const years = body.retention_years;
    if (typeof years !== "number" || !Number.isInteger(years) || years < record.min_years || years > record.max_years) {
      return badRequest(c, `The term must be a whole number of years from ${record.min_years} to ${record.max_years}.`);
    }
    const priority = body.erasure_priority;
    if (priority !== undefined && priority !== "archive_wins" && priority !== "erasure_wins") {
      return badRequest(c, "Unknown erasure priority.");
    }
    record.retention_years = years;
    if (priority !== undefined) record.erasure_priority = priority;
    return json(retentionAnswer(state));
  });

  app.get("/api/v1/legal-holds", (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const ticket = c.req.query("ticket_id");
    // A ticket's holds: its own and those on the whole company, which hold it too.
    const items = legalHoldsOf(state).filter((h) => ticket === undefined || h.ticket_id === ticket || h.ticket_id === null);
    return json({ items });
  });

  app.post("/api/v1/legal-holds", async (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const body = await jsonBody(c);
    const reason = typeof body?.reason === "string" ? body.reason.trim() : "";
    if (reason === "" || [...reason].length > REASON_LIMIT) return badRequest(c, `The reason must have 1 to ${REASON_LIMIT} characters.`);
    const ticketId = body?.ticket_id;
    if (ticketId !== undefined && ticketId !== null) {
      if (typeof ticketId !== "string" || !state.data.tickets.some((t) => t.id === ticketId)) return notFound(c, "The ticket does not exist.");
    }
    const hold: HoldRecord = {
      id: crypto.randomUUID(),
      reason,
      ticket_id: typeof ticketId === "string" ? ticketId : null,
      created_at: state.now(),
      released_at: null,
    };
    legalHoldsOf(state).push(hold);
    return json(hold, 201);
  });

  app.post("/api/v1/legal-holds/:id/release", (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const hold = legalHoldsOf(state).find((h) => h.id === c.req.param("id"));
    if (!hold) return notFound(c, "The legal hold does not exist.");
    hold.released_at ??= state.now();
    return json(hold);
  });

  app.get("/api/v1/erasure-requests", (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const list = erasures(state);
    const answer = { items: list.map((r) => ({ ...r })) };
    for (const r of list) {
      if (r.status === "pending") r.status = "shredding";
      else if (r.status === "shredding") finishErasure(state, r);
    }
    return json(answer);
  });

  app.post("/api/v1/erasure-requests", async (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const body = await jsonBody(c);
    if (body?.confirm !== true) return badRequest(c, "An erasure request must be confirmed.", "confirmation_required");
    const address = bareAddress(body.address);
    if (!address) return badRequest(c, "Enter one bare address.");
    if (isCompanyAddress(state, address)) return problem(c, 422, "not_a_subject", "Unprocessable Content", "A company address is not a data subject.");
    if (erasures(state).some((r) => r.address === address && r.status !== "done")) {
      return problem(c, 409, "erasure_pending", "Conflict", "A request for this address is still in progress.");
    }
    const request: ErasureRecord = {
      id: crypto.randomUUID(),
      address,
      requested_at: state.now(),
      resolution: retentionOf(state).erasure_priority,
      status: "pending",
      completed_at: null,
    };
    erasures(state).unshift(request);
    for (const e of exportsOf(state)) if (e.address === address) e.status = "expired";
    return json(request, 201);
  });

  app.get("/api/v1/subject-exports", (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const list = exportsOf(state);
    for (const e of list) if (e.status === "ready" && e.expires_at !== null && Date.parse(e.expires_at) <= state.clock()) e.status = "expired";
    const answer = { items: list.map((e) => ({ ...e })) };
    for (const e of list) {
      if (e.status !== "pending") continue;
      const tickets = state.data.tickets.filter((t) => t.contact_email.toLowerCase() === e.address);
      e.status = "ready";
      e.expires_at = iso(state.clock() + 7 * DAY);
      e.messages = tickets.length;
      e.unreadable = 0;
      e.size = EMPTY_ZIP.length + tickets.length * 2048;
    }
    return json(answer);
  });

  app.post("/api/v1/subject-exports", async (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const body = await jsonBody(c);
    const address = bareAddress(body?.address);
    if (!address) return badRequest(c, "Enter a single address.");
    if (isCompanyAddress(state, address)) return problem(c, 422, "not_a_subject", "Unprocessable Content", "A company address is not a data subject.");
    if (exportsOf(state).some((e) => e.address === address && e.status === "pending")) {
      return problem(c, 409, "subject_export_pending", "Conflict", "An export for this address is still being built.");
    }
    const entry: ExportRecord = {
      id: crypto.randomUUID(),
      address,
      requested_at: state.now(),
      status: "pending",
      expires_at: null,
      messages: 0,
      unreadable: 0,
      size: 0,
    };
    exportsOf(state).unshift(entry);
    return json(entry, 201);
  });

  app.get("/api/v1/subject-exports/:id/download", (c) => {
    if (!mayEdit(state, c)) return forbidden(c);
    const entry = exportsOf(state).find((e) => e.id === c.req.param("id"));
    if (!entry) return notFound(c, "The export does not exist.");
    if (entry.status === "expired") return problem(c, 410, "subject_export_expired", "Gone", "The export has expired.");
    if (entry.status !== "ready") return problem(c, 409, "subject_export_pending", "Conflict", "The export is still being built.");
    return new Response(EMPTY_ZIP, {
      status: 200,
      headers: { "content-type": "application/zip", "content-disposition": `attachment; filename="subject-export-${entry.id}.zip"` },
    });
  });
}
