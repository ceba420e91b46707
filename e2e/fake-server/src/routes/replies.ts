// Replies to a ticket's customer and the picture addresses of the rich-text editor. A reply names
// the draft version it replaces (a stale one is refused with 412), removes the sender's draft, goes
// into the outbox and moves the ticket to the status it asks for. Idempotency keys are honoured by
// the app's middleware, so a repeated request answers the stored answer and sends nothing again.
import { createHash } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import type { Ticket } from "../data.js";
import { badRequest, forbidden, json, jsonBody, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import type { OutboxRecord } from "./reader.js";

/** A reply as the server took it, for tests to read. */
export interface ReplyRecord {
  id: string;
  ticket_id: string;
  user_id: string;
  body: Record<string, unknown>;
  at: string;
}

interface UploadLike {
  id: string;
  ticket_id: string | null;
  scan: string;
}

const ADDRESS = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

function strings(value: unknown): string[] | null {
  if (!Array.isArray(value) || !value.every((v) => typeof v === "string")) return null;
  return value as string[];
}

export function registerReplies(app: App, state: ServerState): void {
  const replies = () => state.collection<ReplyRecord>("replies");
  const ticketOr404 = (c: Ctx): Ticket | Response => state.ticket(c.req.param("ticket") ?? "") ?? notFound(c);

  app.post("/api/v1/tickets/:ticket/replies", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const user = me(c);
    if (user.role === "auditor") return forbidden(c);
    const body = await jsonBody(c);
    if (!body || typeof body.body_text !== "string" || body.body_text.trim() === "") return badRequest(c, "body_text is expected.");
    if (body.then_status !== "pending" && body.then_status !== "resolved") return badRequest(c, "then_status is pending or resolved.");
    const to = body.to === undefined ? [t.contact_email] : strings(body.to);
    const cc = strings(body.cc ?? []);
    const bcc = strings(body.bcc ?? []);
    if (!to || !cc || !bcc || to.length === 0 || ![...to, ...cc, ...bcc].every((a) => ADDRESS.test(a))) return badRequest(c, "The addresses are not valid.");
    const attachments = body.attachments ?? [];
    if (!Array.isArray(attachments)) return badRequest(c, "attachments is a list.");
    const uploads = state.collection<UploadLike>("uploads");
    for (const entry of attachments as Record<string, unknown>[]) {
      if (typeof entry?.upload_id !== "string") continue;
      const upload = uploads.find((u) => u.id === entry.upload_id && u.ticket_id === t.id);
      if (!upload) return badRequest(c, "An upload does not exist.");
      if (upload.scan === "infected") return problem(c, 422, "attachment_infected", "Unprocessable Content", "A file is infected.");
    }
    const mine = state.data.drafts.find((x) => x.ticket_id === t.id && x.author_id === user.id);
    if (body.draft_version !== undefined && (!mine || String(mine.version) !== String(body.draft_version))) {
      return problem(c, 412, "version_conflict", "Precondition Failed", "The draft changed on another device.");
    }
    if (mine) {
      state.data.drafts = state.data.drafts.filter((x) => x !== mine);
      state.recordChange({ object_type: "draft", object_id: `${t.id}:${user.id}`, op: "delete", ticket_id: t.id });
    }
    const record: ReplyRecord = { id: crypto.randomUUID(), ticket_id: t.id, user_id: user.id, body, at: state.now() };
    replies().push(record);
    state.collection<OutboxRecord>("outbox").push({
      id: record.id,
      ticket_id: t.id,
      status: "queued",
      kind: "reply",
      by_rule: false,
      to,
      last_error: null,
      body_text: body.body_text,
      steps: ["queued", "sending", "sent"],
    });
    t.status = body.then_status;
    state.touchTicket(t, user.id);
    return json({ id: record.id, status: "queued" }, 202);
  });

  // The editor's linked pictures: each web address gets an address of the server's picture service.
  app.post("/api/v1/mail-images/addresses", async (c) => {
    const body = await jsonBody(c);
    const urls = strings(body?.urls);
    if (!urls || urls.length > 100) return badRequest(c, "urls is a list of at most 100 addresses.");
    const origin = new URL(c.req.url).origin;
    const addresses: Record<string, string> = {};
    for (const url of urls) {
      if (!/^https?:\/\//i.test(url) || url.includes("unknown-picture")) continue;
      addresses[url] = `${origin}/api/v1/mail-images/p-${createHash("sha256").update(url).digest("hex").slice(0, 16)}`;
    }
    return json({ addresses });
  });
}
