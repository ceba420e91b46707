// The main road: company, people, profiles, AI status, notifications, change feed, mail accounts,
// views and groups, tickets with paging and counts, presence.
import { type App, type Ctx, me } from "../context.js";
import type { Draft, Ticket, User } from "../data.js";
import {
  badRequest,
  checkIfMatch,
  checkIfNoneMatchStar,
  forbidden,
  json,
  jsonBody,
  noContent,
  notFound,
  problem,
  versioned,
  written,
} from "../http.js";
import type { ServerState } from "../state.js";
import { decodeCursor, encodeCursor, iso } from "../util.js";
import { publicUser } from "./auth.js";
import { contactEmails } from "./contacts.js";
import { outboxOf } from "./reader.js";

const ACTIVE = new Set(["new", "open", "pending"]);
const DONE = new Set(["resolved", "closed"]);
const STATUSES = new Set(["new", "open", "pending", "resolved", "closed"]);
const PRIORITIES = new Set(["low", "normal", "high", "urgent"]);
const PRESENCE_MS = 60_000;
/** What a profile holds unless it says otherwise. */
const PROFILE_DEFAULTS = {
  formats: { new: "html", reply: "auto", forward: "auto" },
  download_extensions: ["*"],
  upload_extensions: ["*"],
};
/** The statuses a ticket may move to from each status. */
export const NEXT_STATUSES: Record<Ticket["status"], Ticket["status"][]> = {
  new: ["open", "pending", "resolved", "closed"],
  open: ["pending", "resolved", "closed"],
  pending: ["open", "resolved", "closed"],
  resolved: ["open", "closed"],
  closed: ["open"],
};

function flag(v: string | undefined): boolean | undefined {
  if (v === undefined) return undefined;
  if (v === "true" || v === "1") return true;
  if (v === "false" || v === "0") return false;
  return undefined;
}

export function ticketSummary(state: ServerState, t: Ticket, viewer: User) {
  const summary: Record<string, unknown> = {
    id: t.id,
    number: t.number,
    version: t.version,
    subject: t.subject,
    status: t.status,
    priority: t.priority,
    unread: !t.read_by.includes(viewer.id),
    assignee_id: t.assignee_id,
    group_id: t.group_id,
    updated_at: t.updated_at,
    sla_due_at: t.sla_due_at,
    last_from: t.last_from,
    last_from_name: t.last_from_name,
    has_attachments: t.has_attachments,
    attachments_bytes: t.attachments_bytes,
    newsletter: t.newsletter,
    imported: t.imported,
  };
  if (t.trash) summary.trash = t.trash;
  void state;
  return summary;
}

/** The tickets that a list's parameters select, for one viewer; group selection applied when asked. */
export function selectTickets(state: ServerState, q: URLSearchParams, viewer: User, withGroups = true): Ticket[] | string {
  const view = q.get("view") ?? "all";
  const status = q.get("status");
  const stage = q.get("stage");
  if (status && status !== "any" && !STATUSES.has(status)) return "status";
  if (stage && stage !== "active" && stage !== "done") return "stage";
  const trash = flag(q.get("trash") ?? undefined) === true;
  const newsletters = flag(q.get("newsletters") ?? undefined) === true;
  const sent = flag(q.get("sent") ?? undefined) === true;
  const unread = flag(q.get("unread") ?? undefined);
  const hasAttachments = flag(q.get("has_attachments") ?? undefined);
  const overdue = flag(q.get("overdue") ?? undefined);
  const text = (k: string) => (q.get(k) ?? "").trim().toLowerCase();
  const needle = text("q");
  const subject = text("subject");
  const contact = text("contact");
  const contactId = q.get("contact_id");
  const contactAddresses = contactId ? contactEmails(state, contactId) ?? [] : undefined;
  const assignee = q.get("assignee");
  const mailbox = q.get("mailbox");
  const tag = q.get("tag");
  const direction = q.get("direction");
  const from = q.get("from") ? Date.parse(q.get("from")!) : NaN;
  const until = q.get("until") ? Date.parse(q.get("until")!) : NaN;
  const group = q.get("group");
  const groups = (q.get("groups") ?? "").split(",").filter((g) => g !== "");
  const now = state.clock();
  return state.data.tickets.filter((t) => {
    if (trash !== (t.trash !== null)) return false;
    if (!trash && !sent) {
      if (newsletters !== (t.newsletter !== null)) return false;
    }
    if (sent && t.last_direction !== "out") return false;
    if (view === "mine" && t.assignee_id !== viewer.id) return false;
    if (view === "unassigned" && t.assignee_id !== null) return false;
    if (status && status !== "any" && t.status !== status) return false;
    if (stage === "active" && !ACTIVE.has(t.status)) return false;
    if (stage === "done" && !DONE.has(t.status)) return false;
    if (unread !== undefined && unread !== !t.read_by.includes(viewer.id)) return false;
    if (hasAttachments !== undefined && hasAttachments !== t.has_attachments) return false;
    if (overdue !== undefined && overdue !== (t.sla_due_at !== null && Date.parse(t.sla_due_at) < now)) return false;
    if (needle && !`${t.subject} ${t.last_from ?? ""} ${t.last_from_name ?? ""} #${t.number}`.toLowerCase().includes(needle)) {
      return false;
    }
    if (subject && !t.subject.toLowerCase().includes(subject)) return false;
    if (contact && !t.contact_email.includes(contact)) return false;
    if (contactAddresses && !contactAddresses.includes(t.contact_email)) return false;
    if (assignee && t.assignee_id !== assignee) return false;
    if (mailbox && t.mail_account_id !== mailbox) return false;
    if (tag && !t.tags.includes(tag)) return false;
    if (direction && t.last_direction !== direction) return false;
    if (!Number.isNaN(from) && Date.parse(t.updated_at) < from) return false;
    if (!Number.isNaN(until) && Date.parse(t.updated_at) >= until) return false;
    if (withGroups) {
      if (group === "none" && t.group_id !== null) return false;
      if (group && group !== "none" && t.group_id !== group) return false;
      if (groups.length > 0 && (t.group_id === null || !groups.includes(t.group_id))) return false;
    }
    return true;
  });
}

function sortTickets(list: Ticket[], order: string | null): Ticket[] {
  const by = {
    updated: (a: Ticket, b: Ticket) => b.updated_at.localeCompare(a.updated_at),
    relevance: (a: Ticket, b: Ticket) => b.updated_at.localeCompare(a.updated_at),
    due: (a: Ticket, b: Ticket) => (a.sla_due_at ?? "9999").localeCompare(b.sla_due_at ?? "9999"),
    sender: (a: Ticket, b: Ticket) => (a.last_from ?? "").localeCompare(b.last_from ?? ""),
    subject: (a: Ticket, b: Ticket) => a.subject.localeCompare(b.subject),
  } as const;
  const cmp = by[(order ?? "updated") as keyof typeof by] ?? by.updated;
  return [...list].sort((a, b) => cmp(a, b) || b.number - a.number);
}

/** Query text without paging members: a cursor is only good for the list it came from. */
function listKey(q: URLSearchParams): string {
  const copy = new URLSearchParams(q);
  copy.delete("cursor");
  copy.delete("limit");
  copy.sort();
  return copy.toString();
}

export function page<T>(c: Ctx, all: T[], maxLimit = 100): { items: T[]; next_cursor: string | null } | Response {
  const q = new URL(c.req.url).searchParams;
  const limit = Math.min(maxLimit, Math.max(1, Number.parseInt(q.get("limit") ?? "50", 10) || 50));
  const key = listKey(q);
  const offset = decodeCursor(q.get("cursor") ?? undefined, key);
  if (offset === "invalid") return badRequest(c, "The cursor does not belong to this list.", "invalid_cursor");
  const start = offset ?? 0;
  const items = all.slice(start, start + limit);
  return { items, next_cursor: start + limit < all.length ? encodeCursor(start + limit, key) : null };
}

function ticketCard(state: ServerState, t: Ticket, viewer: User) {
  const messages = state.data.messages
    .filter((m) => m.ticket_id === t.id)
    .map((m) => ({
      id: m.id,
      direction: m.direction,
      from: m.from,
      from_name: m.from_name,
      to: m.to,
      cc: [],
      sent_at: m.sent_at,
      has_attachments: m.attachments.length > 0,
      sender_check: "verified",
      body_text: m.text,
    }));
  const ticket: Record<string, unknown> = {
    id: t.id,
    number: t.number,
    subject: t.subject,
    status: t.status,
    priority: t.priority,
    group_id: t.group_id,
    assignee_id: t.assignee_id,
    team_id: t.team_id ?? null,
    tags: t.tags,
    version: t.version,
    imported: t.imported,
    unread: !t.read_by.includes(viewer.id),
    last_from: t.last_from,
  };
  if (t.trash) ticket.trash = { ...t.trash, deleted_at: t.updated_at };
  if (t.newsletter) ticket.newsletter = t.newsletter;
  const permissions = viewer.role === "auditor" ? [] : ["reply", "assign"];
  return {
    ticket,
    messages,
    permissions,
    outbox: outboxOf(state, t.id),
    sla: slaOf(state, t),
  };
}

/** The ticket's SLA clocks: the first response is met once someone answered, the resolution runs until done. */
function slaOf(state: ServerState, t: Ticket) {
  if (t.sla_due_at === null) return null;
  const overdue = Date.parse(t.sla_due_at) < state.clock();
  const answered = state.data.messages.find((m) => m.ticket_id === t.id && m.direction === "out");
  const resolution = DONE.has(t.status)
    ? { state: "met", due_at: t.sla_due_at, breached_at: null }
    : t.status === "pending"
      ? { state: "paused", due_at: t.sla_due_at, breached_at: null }
      : overdue
        ? { state: "breached", due_at: t.sla_due_at, breached_at: t.sla_due_at }
        : { state: "running", due_at: t.sla_due_at, breached_at: null };
  return {
    policy_name: "Standard",
    first_response: answered
      ? { state: "met", due_at: t.sla_due_at, met_at: answered.sent_at, breached_at: null }
      : overdue
        ? { state: "breached", due_at: t.sla_due_at, met_at: null, breached_at: t.sla_due_at }
        : { state: "running", due_at: t.sla_due_at, met_at: null, breached_at: null },
    resolution,
  };
}

function draftRecord(x: Draft) {
  return { ...x.fields, id: x.id, author_id: x.author_id, version: x.version, updated_at: x.updated_at };
}

function mayChange(user: User): boolean {
  return user.role !== "auditor";
}

export function registerMain(app: App, state: ServerState): void {
  const d = () => state.data;

  // --- company and people -----------------------------------------------------------------------

  // Customers' companies, which group the contacts' addresses (the company using the service is /auth/company).
  app.get("/api/v1/companies", (c) => {
    const needle = (new URL(c.req.url).searchParams.get("q") ?? "").trim().toLowerCase();
    const p = page(c, d().customerCompanies.filter((x) => x.name.toLowerCase().includes(needle)));
    if (p instanceof Response) return p;
    return json(p);
  });
  app.patch("/api/v1/companies/:company", async (c) => {
    const company = d().customerCompanies.find((x) => x.id === c.req.param("company"));
    if (!company) return notFound(c);
    if (!mayChange(me(c))) return forbidden(c);
    const stale = checkIfMatch(c, company.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    if (name === "" || name.length > 200) return badRequest(c, "A company name of 1 to 200 characters is expected.");
    company.name = name;
    company.version++;
    state.recordChange({ object_type: "company", object_id: company.id, op: "update" });
    return written(company.version, company);
  });

  app.get("/api/v1/users", (c) => {
    const all = new URL(c.req.url).searchParams.get("include_disabled") === "true";
    const users = d()
      .users.filter((u) => all || !u.disabled)
      .map((u) => ({ ...publicUser(u), status: u.disabled ? "disabled" : "active" }));
    return json({ users });
  });

  app.get("/api/v1/profiles", (c) =>
    json({
      items: d().profiles.map((p) => ({ ...PROFILE_DEFAULTS, ...p, user_ids: d().users.filter((u) => u.profile_id === p.id).map((u) => u.id) })),
    }),
  );
  app.get("/api/v1/profiles/mine", (c) => {
    const profile = d().profiles.find((p) => p.id === me(c).profile_id);
    // Without a profile of their own a person works with the role's: no rights list, the default formats.
    return json({ ...PROFILE_DEFAULTS, ...(profile ?? { id: null, name: null, rights: null, version: 0 }) });
  });

  app.get("/api/v1/teams", (c) => json({ teams: d().teams }));
  app.get("/api/v1/teams/names", (c) => json({ teams: d().teams.map((t) => ({ id: t.id, name: t.name })) }));

  app.get("/api/v1/ai/status", (c) => json(d().aiStatus));

  // --- notifications ----------------------------------------------------------------------------

  app.get("/api/v1/notifications", (c) => {
    const q = new URL(c.req.url).searchParams;
    const unread = flag(q.get("unread") ?? undefined) === true;
    const mine = d()
      .notifications.filter((n) => n.user_id === me(c).id && (!unread || !n.read))
      .sort((a, b) => b.updated_at.localeCompare(a.updated_at));
    const p = page(c, mine);
    if (p instanceof Response) return p;
    const until = mine[0]?.updated_at ?? null;
    return json({
      items: p.items.map(({ user_id: _u, ...n }) => n),
      next_cursor: p.next_cursor,
      until,
    });
  });

  app.get("/api/v1/notifications/unread-count", (c) =>
    json({ count: d().notifications.filter((n) => n.user_id === me(c).id && !n.read).length }),
  );

  app.post("/api/v1/notifications/read", async (c) => {
    const body = await jsonBody(c);
    const mine = d().notifications.filter((n) => n.user_id === me(c).id && !n.read);
    let marked: typeof mine;
    if (Array.isArray(body?.ids)) {
      const ids = new Set(body.ids.filter((x): x is string => typeof x === "string"));
      marked = mine.filter((n) => ids.has(n.id));
    } else if (typeof body?.until === "string" && !Number.isNaN(Date.parse(body.until))) {
      const until = Date.parse(body.until);
      marked = mine.filter((n) => Date.parse(n.updated_at) <= until);
    } else {
      return badRequest(c, "Give ids or until.");
    }
    for (const n of marked) {
      n.read = true;
      state.recordChange({ object_type: "notification", object_id: n.id, op: "update" });
    }
    return noContent();
  });

  // --- change feed ------------------------------------------------------------------------------

  app.get("/api/v1/changes", (c) => {
    const since = new URL(c.req.url).searchParams.get("since");
    const cursor = (seq: number) => `c${seq}`;
    // Without a cursor the feed starts at the oldest change kept, so a new feed's first answer may
    // already carry changes (the page must not take them for news).
    const m = since === null ? null : /^c(\d+)$/.exec(since);
    const from = since === null ? state.oldestSeq - 1 : m ? Number(m[1]) : NaN;
    if ((since !== null && !m) || from > state.seq || from + 1 < state.oldestSeq) {
      return problem(c, 410, "cursor_expired", "Gone", "The change cursor is no longer valid.");
    }
    const batch = state.changes.filter((x) => x.seq > from).slice(0, 100);
    const last = batch.length > 0 ? batch[batch.length - 1]!.seq : from;
    return json({
      changes: batch.map(({ seq: _s, ...rest }) => rest),
      state: cursor(last),
      has_more: last < state.seq,
    });
  });

  // --- mail accounts, views, groups, tags ---------------------------------------------------------

  app.get("/api/v1/mail-accounts", (c) => json({ mail_accounts: d().mailAccounts }));
  app.get("/api/v1/ticket-filters", (c) => json({ filters: d().views }));
  app.get("/api/v1/ticket-groups", (c) => json({ groups: d().groups }));

  app.patch("/api/v1/ticket-groups/:group", async (c) => {
    const g = d().groups.find((x) => x.id === c.req.param("group"));
    if (!g) return notFound(c);
    if (me(c).role !== "admin") return forbidden(c);
    const stale = checkIfMatch(c, g.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    if (body && "color" in body) g.color = typeof body.color === "string" ? body.color : null;
    if (typeof body?.name === "string") {
      const name = body.name.trim();
      if (name === "" || [...name].length > 100) return badRequest(c, "A group name of 1 to 100 characters is expected.");
      g.name = name;
    }
    if (body && "parent_id" in body) {
      const parent = body.parent_id === null ? null : d().groups.find((x) => x.id === body.parent_id);
      if (parent === undefined) return badRequest(c, "Unknown parent group.");
      // A group cannot move below itself or one of its own subgroups.
      for (let p: typeof parent | undefined = parent; p; p = d().groups.find((x) => x.id === p!.parent_id)) {
        if (p.id === g.id) return badRequest(c, "A group cannot move into its own subgroup.");
      }
      g.parent_id = parent?.id ?? null;
    }
    g.version++;
    state.recordChange({ object_type: "ticket_group", object_id: g.id, op: "update" });
    return json(g);
  });

  app.get("/api/v1/ticket-tags", (c) => {
    const counts = new Map<string, number>();
    for (const t of d().tickets) for (const tag of t.tags) counts.set(tag, (counts.get(tag) ?? 0) + 1);
    return json({ tags: [...counts].map(([name, count]) => ({ name, count })) });
  });

  // --- tickets ----------------------------------------------------------------------------------

  app.get("/api/v1/tickets", (c) => {
    const q = new URL(c.req.url).searchParams;
    const selected = selectTickets(state, q, me(c));
    if (typeof selected === "string") return badRequest(c, `Unknown ${selected}.`);
    const p = page(c, sortTickets(selected, q.get("order")));
    if (p instanceof Response) return p;
    return json({ items: p.items.map((t) => ticketSummary(state, t, me(c))), next_cursor: p.next_cursor });
  });

  app.get("/api/v1/tickets/counts", (c) => {
    const q = new URL(c.req.url).searchParams;
    const selected = selectTickets(state, q, me(c));
    const ungrouped = selectTickets(state, q, me(c), false);
    if (typeof selected === "string" || typeof ungrouped === "string") return badRequest(c, "Unknown list.");
    const byGroup = new Map<string, number>();
    let unsorted = 0;
    for (const t of ungrouped) {
      if (t.group_id === null) unsorted++;
      else byGroup.set(t.group_id, (byGroup.get(t.group_id) ?? 0) + 1);
    }
    return json({
      total: selected.length,
      unsorted,
      groups: [...byGroup].map(([id, count]) => ({ id, count })),
    });
  });

  app.get("/api/v1/tickets/viewing", (c) => {
    const now = state.clock();
    const items: { ticket_id: string; user_ids: string[] }[] = [];
    for (const [ticketId, viewers] of d().viewing) {
      const ids = [...viewers].filter(([, at]) => now - at < PRESENCE_MS).map(([id]) => id);
      if (ids.length > 0) items.push({ ticket_id: ticketId, user_ids: ids });
    }
    return json({ items });
  });

  app.get("/api/v1/tickets/:ticket", (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    const card = ticketCard(state, t, me(c));
    // The outbox changes without the ticket's version: a card with one is never answered 304.
    return card.outbox.length > 0 ? written(t.version, card) : versioned(c, t.version, card);
  });

  app.patch("/api/v1/tickets/:ticket", async (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    if (!mayChange(me(c))) return forbidden(c);
    if (t.trash) return problem(c, 409, "ticket_in_trash", "Conflict", "The ticket is in the trash.");
    const stale = checkIfMatch(c, t.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON object is expected.");
    // Every member is checked before any is applied: a refused change leaves the ticket as it was.
    if ("status" in body) {
      if (typeof body.status !== "string" || !STATUSES.has(body.status)) return badRequest(c, "Unknown status.");
      if (body.status !== t.status && !NEXT_STATUSES[t.status].includes(body.status as Ticket["status"])) {
        return problem(c, 409, "invalid_transition", "Conflict", `A ticket cannot move from ${t.status} to ${body.status}.`);
      }
    }
    if ("priority" in body && (typeof body.priority !== "string" || !PRIORITIES.has(body.priority))) {
      return badRequest(c, "Unknown priority.");
    }
    if ("assignee_id" in body && body.assignee_id !== null && !state.userById(String(body.assignee_id))) {
      return badRequest(c, "Unknown person.");
    }
    if ("group_id" in body && body.group_id !== null && !d().groups.some((g) => g.id === body.group_id)) {
      return badRequest(c, "Unknown group.");
    }
    if ("team_id" in body && body.team_id !== null && !d().teams.some((x) => x.id === body.team_id)) {
      return badRequest(c, "Unknown team.");
    }
    const tags = body.tags;
    if ("tags" in body && (!Array.isArray(tags) || tags.length > 20 || !tags.every((x) => typeof x === "string" && x.trim() !== "" && [...x].length <= 50))) {
      return badRequest(c, "Tags are a list of at most 20 texts of at most 50 characters.");
    }
    if ("status" in body) t.status = body.status as Ticket["status"];
    if ("priority" in body) t.priority = body.priority as Ticket["priority"];
    if ("assignee_id" in body) t.assignee_id = (body.assignee_id as string | null) ?? null;
    if ("group_id" in body) t.group_id = (body.group_id as string | null) ?? null;
    if ("team_id" in body) t.team_id = (body.team_id as string | null) ?? null;
    if ("tags" in body) t.tags = [...new Set((tags as string[]).map((x) => x.trim()))];
    if (typeof body.subject === "string") t.subject = body.subject;
    state.touchTicket(t, me(c).id);
    return written(t.version, ticketCard(state, t, me(c)));
  });

  app.delete("/api/v1/tickets/:ticket", (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    if (!mayChange(me(c))) return forbidden(c);
    if (t.trash) return problem(c, 409, "ticket_in_trash", "Conflict", "The ticket is in the trash already.");
    const stale = checkIfMatch(c, t.version);
    if (stale) return stale;
    t.trash = { deleted_by: me(c).id, purge_at: iso(state.clock() + 30 * 86400_000) };
    t.version++;
    t.updated_at = state.now();
    // Out of every list but the trash: colleagues' change feeds report it as deleted.
    state.recordChange({ object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id });
    return json({ version: t.version, purge_at: t.trash.purge_at });
  });

  app.post("/api/v1/tickets/:ticket/restore", (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    if (!t.trash) return problem(c, 409, "not_in_trash", "Conflict", "The ticket is not in the trash.");
    const stale = checkIfMatch(c, t.version);
    if (stale) return stale;
    t.trash = null;
    state.touchTicket(t, me(c).id);
    return json({ version: t.version });
  });

  app.put("/api/v1/tickets/:ticket/read", (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    if (!t.read_by.includes(me(c).id)) t.read_by.push(me(c).id);
    return noContent();
  });

  app.delete("/api/v1/tickets/:ticket/read", (c) => {
    const t = state.ticket(c.req.param("ticket"));
    if (!t) return notFound(c);
    t.read_by = t.read_by.filter((id) => id !== me(c).id);
    return noContent();
  });

  app.put("/api/v1/tickets/:ticket/viewing", (c) => {
    const id = c.req.param("ticket");
    if (!state.ticket(id)) return notFound(c);
    let viewers = d().viewing.get(id);
    if (!viewers) d().viewing.set(id, (viewers = new Map()));
    viewers.set(me(c).id, state.clock());
    return noContent();
  });

  app.delete("/api/v1/tickets/:ticket/viewing", (c) => {
    d().viewing.get(c.req.param("ticket"))?.delete(me(c).id);
    return noContent();
  });

  // Drafts: the create that must not overwrite uses If-None-Match "*", a change If-Match.
  app.get("/api/v1/tickets/:ticket/drafts", (c) => {
    const id = c.req.param("ticket");
    if (!state.ticket(id)) return notFound(c);
    // Colleagues' drafts are listed only when they share them.
    const visible = (x: Draft) => x.author_id === me(c).id || x.fields.visibility === "team";
    return json({ items: d().drafts.filter((x) => x.ticket_id === id && visible(x)).map(draftRecord) });
  });

  app.put("/api/v1/tickets/:ticket/drafts/mine", async (c) => {
    const id = c.req.param("ticket");
    if (!state.ticket(id)) return notFound(c);
    const existing = d().drafts.find((x) => x.ticket_id === id && x.author_id === me(c).id);
    const exists = checkIfNoneMatchStar(c, existing !== undefined);
    if (exists) return exists;
    if (existing) {
      const stale = checkIfMatch(c, existing.version);
      if (stale) return stale;
    } else if (c.req.header("if-match") !== undefined) {
      // A version of a draft that is gone (deleted on another device) is stale too.
      return problem(c, 412, "version_conflict", "Precondition Failed", "The draft no longer exists.");
    }
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON object is expected.");
    const draft = existing ?? { id: crypto.randomUUID(), ticket_id: id, author_id: me(c).id, fields: {}, version: 0, updated_at: state.now() };
    const { id: _id, author_id: _a, version: _v, updated_at: _u, ...fields } = body;
    draft.fields = fields;
    draft.version++;
    draft.updated_at = state.now();
    if (!existing) d().drafts.push(draft);
    state.recordChange({ object_type: "draft", object_id: `${id}:${me(c).id}`, op: existing ? "update" : "create", ticket_id: id });
    return written(draft.version, draftRecord(draft));
  });

  app.delete("/api/v1/tickets/:ticket/drafts/mine", (c) => {
    const id = c.req.param("ticket");
    const existing = d().drafts.find((x) => x.ticket_id === id && x.author_id === me(c).id);
    if (!existing) return notFound(c);
    const stale = checkIfMatch(c, existing.version);
    if (stale) return stale;
    d().drafts = d().drafts.filter((x) => x !== existing);
    state.recordChange({ object_type: "draft", object_id: `${id}:${me(c).id}`, op: "delete", ticket_id: id });
    return noContent();
  });
}
