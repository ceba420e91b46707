// The customers that wrote in, grouped into contacts: the endpoints of the contacts screen.
// Contacts are made on first use from the seeded tickets' addresses (one per address, the name from the
// latest incoming letter, the company by the address's domain), so the seed itself stays as it is.
import type { App, Ctx } from "../context.js";
import type { Ticket } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, notFound, written } from "../http.js";
import type { ServerState } from "../state.js";
import { sha256hex } from "../util.js";
import { page } from "./main.js";

export interface ContactRecord {
  id: string;
  display_name: string | null;
  emails: string[];
  company_id: string | null;
  version: number;
}

export const CONTACTS = "contacts";

/** Domains that belong to a customer company, by the index of the seeded company; the rest are free mail. */
const COMPANY_OF_DOMAIN: Record<string, number> = { "example.com": 0, "shop.example.net": 2, "client.example": 3 };

function idOf(email: string): string {
  const h = sha256hex(Buffer.from(`contact ${email}`));
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-a${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

/** The contacts, made from the tickets the first time they are asked for. */
export function contactsOf(state: ServerState): ContactRecord[] {
  const list = state.collection<ContactRecord>(CONTACTS);
  if (list.length > 0 || state.data.extra.has(`${CONTACTS}.made`)) return list;
  state.data.extra.set(`${CONTACTS}.made`, []);
  const byEmail = new Map<string, ContactRecord>();
  const byNewest = [...state.data.tickets].sort((a, b) => b.updated_at.localeCompare(a.updated_at));
  for (const t of byNewest) {
    const email = t.contact_email;
    let record = byEmail.get(email);
    if (!record) {
      const domain = email.split("@")[1] ?? "";
      const index = COMPANY_OF_DOMAIN[domain];
      const company = index === undefined ? undefined : state.data.customerCompanies[index];
      record = { id: idOf(email), display_name: null, emails: [email], company_id: company?.id ?? null, version: 1 };
      byEmail.set(email, record);
      list.push(record);
    }
    if (record.display_name === null && t.last_direction === "in" && t.last_from === email && t.last_from_name) {
      record.display_name = t.last_from_name;
    }
  }
  return list;
}

/** The addresses of a contact, for the ticket list's contact filter; undefined for an unknown contact. */
export function contactEmails(state: ServerState, id: string): string[] | undefined {
  return contactsOf(state).find((x) => x.id === id)?.emails;
}

function ticketsOf(state: ServerState, contact: ContactRecord): Ticket[] {
  return state.data.tickets.filter((t) => t.trash === null && contact.emails.includes(t.contact_email));
}

function summary(state: ServerState, contact: ContactRecord) {
  const company = contact.company_id ? state.data.customerCompanies.find((x) => x.id === contact.company_id) : undefined;
  return {
    id: contact.id,
    display_name: contact.display_name,
    emails: contact.emails,
    company: company ? { id: company.id, name: company.name, version: company.version } : null,
    ticket_count: ticketsOf(state, contact).length,
  };
}

function card(state: ServerState, contact: ContactRecord) {
  const tickets = ticketsOf(state, contact);
  const created = tickets.map((t) => t.created_at).sort();
  const updated = tickets.map((t) => t.updated_at).sort();
  return {
    ...summary(state, contact),
    first_seen_at: created[0] ?? null,
    last_seen_at: updated.at(-1) ?? null,
    version: contact.version,
  };
}

function lastSeen(state: ServerState, contact: ContactRecord): string {
  return ticketsOf(state, contact).reduce((latest, t) => (t.updated_at > latest ? t.updated_at : latest), "");
}

export function registerContacts(app: App, state: ServerState): void {
  const mayChange = (c: Ctx) => c.get("principal")!.user.role !== "auditor";

  app.get("/api/v1/contacts", (c) => {
    const q = new URL(c.req.url).searchParams;
    const needle = (q.get("q") ?? "").trim().toLowerCase();
    const withNewsletters = q.get("newsletters") === "true";
    const found = contactsOf(state).filter((contact) => {
      const tickets = ticketsOf(state, contact);
      if (!withNewsletters && tickets.length > 0 && tickets.every((t) => t.newsletter !== null)) return false;
      if (needle === "") return true;
      const s = summary(state, contact);
      return [s.display_name ?? "", ...s.emails, s.company?.name ?? ""].some((text) => text.toLowerCase().includes(needle));
    });
    const sorted = found
      .map((contact) => ({ contact, seen: lastSeen(state, contact) }))
      .sort((a, b) => b.seen.localeCompare(a.seen) || a.contact.emails[0]!.localeCompare(b.contact.emails[0]!))
      .map((x) => x.contact);
    const p = page(c, sorted);
    if (p instanceof Response) return p;
    return json({ items: p.items.map((x) => summary(state, x)), next_cursor: p.next_cursor });
  });

  app.get("/api/v1/contacts/:contact", (c) => {
    const contact = contactsOf(state).find((x) => x.id === c.req.param("contact"));
    return contact ? written(contact.version, card(state, contact)) : notFound(c);
  });

  app.patch("/api/v1/contacts/:contact", async (c) => {
    const contact = contactsOf(state).find((x) => x.id === c.req.param("contact"));
    if (!contact) return notFound(c);
    if (!mayChange(c)) return forbidden(c);
    const stale = checkIfMatch(c, contact.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON object is expected.");
    if ("display_name" in body) {
      const name = body.display_name;
      if (name !== null && (typeof name !== "string" || name.trim().length > 200)) {
        return badRequest(c, "display_name is a text of at most 200 characters or null.");
      }
      contact.display_name = name === null || name.trim() === "" ? null : name.trim();
    }
    if ("company_id" in body) {
      const id = body.company_id;
      if (id !== null && !state.data.customerCompanies.some((x) => x.id === id)) return badRequest(c, "Unknown company.");
      contact.company_id = id as string | null;
    }
    contact.version++;
    state.recordChange({ object_type: "contact", object_id: contact.id, op: "update" });
    return written(contact.version, card(state, contact));
  });

  app.post("/api/v1/contacts/:contact/merge", async (c) => {
    const list = contactsOf(state);
    const target = list.find((x) => x.id === c.req.param("contact"));
    if (!target) return notFound(c);
    if (!mayChange(c)) return forbidden(c);
    const stale = checkIfMatch(c, target.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    const sourceId = body?.source_id;
    const source = list.find((x) => x.id === sourceId);
    if (!source) return badRequest(c, "source_id names no contact.");
    if (source.id === target.id) return badRequest(c, "A contact cannot be merged into itself.");
    target.emails = [...target.emails, ...source.emails.filter((e) => !target.emails.includes(e))];
    if (target.display_name === null) target.display_name = source.display_name;
    if (target.company_id === null) target.company_id = source.company_id;
    list.splice(list.indexOf(source), 1);
    target.version++;
    state.recordChange({ object_type: "contact", object_id: source.id, op: "delete" });
    state.recordChange({ object_type: "contact", object_id: target.id, op: "update" });
    return written(target.version, card(state, target));
  });
}
