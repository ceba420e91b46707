// The archive of messages from tickets purged from the trash: search with dates (until exclusive),
// content as HTML or source, the EML file, and restoring a message into a ticket (once).
import { randomUUID } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import type { User } from "../data.js";
import { badRequest, forbidden, json, notFound } from "../http.js";
import { ARCHIVE_PAGE_SIZE, type ArchivedMessage } from "../seed-archive.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

export function archiveMessages(state: ServerState): ArchivedMessage[] {
  return state.collection<ArchivedMessage>("archive-messages");
}

/** Searching, previewing and downloading: the archive right, or the auditor's role. */
function mayRead(state: ServerState, user: User): boolean {
  return user.role === "auditor" || holds(state, user, "archive.use");
}

function timeOf(text: string | null): number | null | "bad" {
  if (text === null || text === "") return null;
  const at = Date.parse(text);
  return Number.isNaN(at) ? "bad" : at;
}

function sourceOf(message: ArchivedMessage): string {
  return [
    `From: ${message.from || "<>"}`,
    "To: support@northwind.test",
    `Subject: ${message.subject}`,
    `Date: ${new Date(message.date).toUTCString()}`,
    `Message-ID: <${message.id}@archive.northwind.test>`,
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=utf-8",
    "",
    message.body_html,
    "",
  ].join("\r\n");
}

function listed({ body_html: _body, restored: _restored, ...rest }: ArchivedMessage) {
  return rest;
}

export function registerArchive(app: App, state: ServerState): void {
  app.get("/api/v1/archive/messages", (c) => {
    if (!mayRead(state, me(c))) return forbidden(c);
    const q = new URL(c.req.url).searchParams;
    const from = timeOf(q.get("from"));
    const until = timeOf(q.get("until"));
    if (from === "bad" || until === "bad") return badRequest(c, "from and until are time stamps.");
    const text = (q.get("q") ?? "").trim().toLowerCase();
    const offset = Number(q.get("cursor") ?? "0");
    if (!Number.isInteger(offset) || offset < 0) return badRequest(c, "Unknown cursor.", "invalid_cursor");
    const found = archiveMessages(state)
      .filter((m) => text === "" || m.subject.toLowerCase().includes(text) || m.from.toLowerCase().includes(text))
      .filter((m) => from === null || Date.parse(m.date) >= from)
      .filter((m) => until === null || Date.parse(m.date) < until)
      .sort((a, b) => Date.parse(b.date) - Date.parse(a.date));
    const page = found.slice(offset, offset + ARCHIVE_PAGE_SIZE);
    const next = offset + ARCHIVE_PAGE_SIZE < found.length ? String(offset + ARCHIVE_PAGE_SIZE) : null;
    return json({ items: page.map(listed), next_cursor: next });
  });

  app.get("/api/v1/archive/messages/:message/content", (c) => {
    if (!mayRead(state, me(c))) return forbidden(c);
    const message = archiveMessages(state).find((m) => m.id === c.req.param("message"));
    if (!message) return notFound(c);
    const format = new URL(c.req.url).searchParams.get("format") ?? "html";
    if (format !== "html" && format !== "source") return badRequest(c, "format is html or source.");
    const source = sourceOf(message);
    if (format === "source") return json({ source, source_truncated: false, size_bytes: Buffer.byteLength(source) });
    return json({ body_html: message.body_html, size_bytes: Buffer.byteLength(source) });
  });

  app.get("/api/v1/archive/messages/:message/eml", (c) => {
    if (!mayRead(state, me(c))) return forbidden(c);
    const message = archiveMessages(state).find((m) => m.id === c.req.param("message"));
    if (!message) return notFound(c);
    return new Response(sourceOf(message), {
      status: 200,
      headers: { "content-type": "message/rfc822", "content-disposition": `attachment; filename="${message.id}.eml"` },
    });
  });

  // A message restored once answers the same ticket again; only the archive right restores.
  app.post("/api/v1/archive/messages/:message/restore", (c) => {
    if (!holds(state, me(c), "archive.use")) return forbidden(c);
    const message = archiveMessages(state).find((m) => m.id === c.req.param("message"));
    if (!message) return notFound(c);
    if (message.restored) return json({ created: false, ...message.restored });
    const template = state.data.tickets[0]!;
    const number = Math.max(...state.data.tickets.map((t) => t.number)) + 1;
    const ticket = {
      ...template,
      id: randomUUID(),
      number,
      version: 1,
      subject: message.subject,
      status: "open" as const,
      read_by: [],
      assignee_id: null,
      trash: null,
      newsletter: null,
      imported: false,
      last_from: message.from || null,
      contact_email: message.from || template.contact_email,
      created_at: state.now(),
      updated_at: state.now(),
      tags: [],
    };
    state.data.tickets.push(ticket);
    state.recordChange({ object_type: "ticket", object_id: ticket.id, op: "create", ticket_id: ticket.id });
    message.restored = { number, id: ticket.id };
    return json({ created: true, number, id: ticket.id });
  });
}
