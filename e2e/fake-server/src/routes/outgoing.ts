// Mail that is not a plain reply, and the AI tools around the composer: message and reply
// translation, AI reply drafts and dictation; the reply context and uploads a forward uses;
// forwards; and new mail to a customer, which opens a ticket. AI answers are made up from the
// text they get, so tests can tell what was sent: a translation is the text with the target
// language in front ("[EN] …").
import { type App, type Ctx, me } from "../context.js";
import type { Message, Ticket } from "../data.js";
import { badRequest, forbidden, json, jsonBody, noContent, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import type { OutboxRecord } from "./reader.js";
import { companySignatures, mailboxSignature, ownSignature } from "./signatures.js";
import { defaultTemplateId, replyTemplates } from "./templates.js";

/** A file uploaded for a reply or forward (`ticket_id` set) or for new mail (null). */
export interface UploadRecord {
  id: string;
  ticket_id: string | null;
  owner_id: string;
  filename: string;
  content_type: string;
  size: number;
  scan: "pending" | "clean" | "infected" | "unscannable";
}

/** A forward or new mail as the server took it. */
export interface SentMailRecord {
  id: string;
  kind: "forward" | "new_mail";
  ticket_id: string;
  user_id: string;
  body: Record<string, unknown>;
  at: string;
}

const MAX_MESSAGE_BYTES = 10 * 1024 * 1024;
const UPLOAD_LIMIT = 100 * 1024 * 1024;

function strings(value: unknown): string[] | null {
  if (!Array.isArray(value) || !value.every((v) => typeof v === "string")) return null;
  return value as string[];
}

const ADDRESS = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

export function registerOutgoing(app: App, state: ServerState): void {
  const uploads = () => state.collection<UploadRecord>("uploads");
  const sent = () => state.collection<SentMailRecord>("sentMail");

  const ticketOr404 = (c: Ctx): Ticket | Response => state.ticket(c.req.param("ticket") ?? "") ?? notFound(c);
  const messagesOf = (t: Ticket) => state.data.messages.filter((m) => m.ticket_id === t.id);

  /** The AI's refusals: off in the settings, or the service out of reach. */
  const aiRefusal = (c: Ctx): Response | null => {
    if (!state.data.aiStatus.enabled) return problem(c, 400, "ai_disabled", "Bad Request", "AI is off in the company settings.");
    if (!state.data.aiStatus.available) return problem(c, 503, "ai_unavailable", "Service Unavailable", "The AI service cannot be reached.");
    return null;
  };
  const languageOf = (value: unknown) => (typeof value === "string" && /^[a-z]{2}$/i.test(value) ? value.toLowerCase() : null);
  const translated = (target: string, text: string) => `[${target.toUpperCase()}] ${text}`;
  /** The customer's language: a ".de" address writes German, everyone else English. */
  const customerLanguage = (t: Ticket) => (t.contact_email.toLowerCase().endsWith(".de") ? "de" : "en");

  // --- AI ---------------------------------------------------------------------------------------

  app.post("/api/v1/tickets/:ticket/messages/:message/translation", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const m = messagesOf(t).find((x) => x.id === c.req.param("message"));
    if (!m) return notFound(c, "No such message.");
    const target = languageOf((await jsonBody(c))?.target);
    if (!target) return badRequest(c, "target is a two-letter language.");
    const refusal = aiRefusal(c);
    if (refusal) return refusal;
    return json({ source_language: customerLanguage(t), subject: translated(target, m.subject), text: translated(target, m.text) });
  });

  app.post("/api/v1/tickets/:ticket/ai-reply", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const language = languageOf((await jsonBody(c))?.language);
    if (!language) return badRequest(c, "language is a two-letter language.");
    const refusal = aiRefusal(c);
    if (refusal) return refusal;
    return json({ text: `Thank you for your message about “${t.subject}”.\nWe will take care of it today.`, customer_language: customerLanguage(t) });
  });

  app.post("/api/v1/tickets/:ticket/reply-translation", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const body = await jsonBody(c);
    const target = languageOf(body?.target);
    if (!target || typeof body?.text !== "string" || body.text.trim() === "") return badRequest(c, "text and target are expected.");
    const refusal = aiRefusal(c);
    if (refusal) return refusal;
    if (body.text.length > 20_000) return problem(c, 400, "invalid_request", "Bad Request", "The text is too long.");
    return json({ text: translated(target, body.text) });
  });

  app.post("/api/v1/tickets/:ticket/ai-dictation", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const language = languageOf(new URL(c.req.url).searchParams.get("language"));
    if (!language) return badRequest(c, "language is a two-letter language.");
    const refusal = aiRefusal(c);
    if (refusal) return refusal;
    const recording = Buffer.from(await c.req.arrayBuffer());
    if (recording.length > 25 * 1024 * 1024) return problem(c, 413, "too_large", "Content Too Large", "The recording is too long.");
    if (recording.length === 0) return problem(c, 422, "nothing_heard", "Unprocessable Content", "Nothing could be heard.");
    const type = c.req.header("content-type") ?? "";
    const transcript = `Dictated ${recording.length} bytes of ${type.split(";")[0] || "audio"}`;
    return json({ transcript, text: `${transcript}.\nPlease confirm the order.`, customer_language: customerLanguage(t) });
  });

  // --- reply context and uploads ----------------------------------------------------------------

  app.get("/api/v1/tickets/:ticket/reply-templates", (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    const user = me(c);
    const account = state.data.mailAccounts.find((a) => a.id === t.mail_account_id);
    const group = state.data.groups.find((g) => g.id === t.group_id);
    const own = ownSignature(state, user.id);
    return json({
      templates: replyTemplates(state).map(({ id, name, body_html }) => ({ id, name, body_html })),
      variables: {
        "agent.name": user.name,
        "agent.email": user.email,
        "mailbox.address": account?.address ?? "",
        "customer.email": t.contact_email,
        "customer.name": t.contact_email.split("@")[0] ?? "",
        "ticket.number": String(t.number),
        "ticket.subject": t.subject,
        "group.name": group?.name ?? "",
      },
      default_template_id: defaultTemplateId(state, t.group_id, t.mail_account_id),
      // The person's own signature is the default once they have one; the company's are the other choices.
      signature: own ? { level: "user", name: "My signature", body_html: own.body_html, body_text: own.body_text } : null,
      signatures: companySignatures(state).map((x) => ({ id: x.id, level: "mailbox", name: x.name, body_html: x.body_html, body_text: x.body_text })),
      signature_required: false,
      recipients: { reply: { to: [t.contact_email], cc: [] }, reply_all: { to: [t.contact_email], cc: [] } },
      subject: { text: `Re: ${t.subject}`, marker: `[#${t.number}]` },
      max_message_bytes: MAX_MESSAGE_BYTES,
    });
  });

  app.get("/api/v1/mail-accounts/:account/signatures", (c) => {
    const account = state.data.mailAccounts.find((a) => a.id === c.req.param("account"));
    if (!account) return notFound(c);
    const user = me(c);
    return json({
      // The mailbox's own signature, else one that names the agent and the mailbox.
      signature: {
        level: "mailbox",
        name: account.name,
        body_html: mailboxSignature(state, account.id)?.body_html ?? `<p>{{agent.name}}<br>${account.name}</p>`,
        body_text: mailboxSignature(state, account.id)?.body_text ?? `{{agent.name}}\n${account.name}`,
      },
      signatures: [],
      variables: { "agent.name": user.name, "mailbox.address": account.address },
      signature_required: false,
    });
  });

  const upload = async (c: Ctx, ticketId: string | null) => {
    const filename = new URL(c.req.url).searchParams.get("filename")?.trim() ?? "";
    if (filename === "") return badRequest(c, "filename is expected.");
    if (/\.(exe|bat|cmd|scr)$/i.test(filename)) return problem(c, 422, "extension_not_allowed", "Unprocessable Content", "Such files may not be attached.");
    const bytes = Buffer.from(await c.req.arrayBuffer());
    if (bytes.length > UPLOAD_LIMIT) return problem(c, 413, "too_large", "Content Too Large", "The file is too large.");
    const record: UploadRecord = {
      id: crypto.randomUUID(),
      ticket_id: ticketId,
      owner_id: me(c).id,
      filename,
      content_type: c.req.header("content-type") ?? "application/octet-stream",
      size: bytes.length,
      scan: /eicar/i.test(filename) ? "infected" : "clean",
    };
    uploads().push(record);
    return json({ id: record.id, filename: record.filename, content_type: record.content_type, size: record.size, scan: record.scan }, 201);
  };
  const removeUpload = (c: Ctx, ticketId: string | null) => {
    const list = uploads();
    const index = list.findIndex((u) => u.id === c.req.param("upload") && u.ticket_id === ticketId && u.owner_id === me(c).id);
    if (index === -1) return notFound(c);
    list.splice(index, 1);
    return noContent();
  };

  app.post("/api/v1/tickets/:ticket/reply-attachments", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    return upload(c, t.id);
  });
  app.delete("/api/v1/tickets/:ticket/reply-attachments/:upload", (c) => removeUpload(c, c.req.param("ticket")));
  app.post("/api/v1/new-mail/attachments", (c) => upload(c, null));
  app.delete("/api/v1/new-mail/attachments/:upload", (c) => removeUpload(c, null));

  /** The attachment list of a body, or an error answer. */
  const attachmentsOf = (c: Ctx, value: unknown, ticket: Ticket | null): Response | { attachment_id?: string; upload_id?: string; as_link?: boolean }[] => {
    if (value === undefined) return [];
    if (!Array.isArray(value)) return badRequest(c, "attachments is a list.");
    for (const entry of value as Record<string, unknown>[]) {
      if (typeof entry?.upload_id === "string") {
        const u = uploads().find((x) => x.id === entry.upload_id && x.ticket_id === (ticket?.id ?? null));
        if (!u) return badRequest(c, "An upload does not exist.");
        if (u.scan === "infected") return problem(c, 422, "attachment_infected", "Unprocessable Content", "A file is infected.");
      } else if (typeof entry?.attachment_id === "string") {
        if (!ticket) return badRequest(c, "New mail has no attachments of a ticket.");
        const ok = messagesOf(ticket).some((m) => m.attachments.some((a) => a.id === entry.attachment_id));
        if (!ok) return badRequest(c, "An attachment is not on this ticket.");
      } else return badRequest(c, "Each attachment names upload_id or attachment_id.");
    }
    return value as { attachment_id?: string; upload_id?: string; as_link?: boolean }[];
  };

  const envelopeOf = (c: Ctx, body: Record<string, unknown>): Response | { to: string[]; cc: string[]; bcc: string[] } => {
    const to = strings(body.to);
    const cc = strings(body.cc ?? []);
    const bcc = strings(body.bcc ?? []);
    if (!to || !cc || !bcc || to.length === 0) return badRequest(c, "to is a non-empty list of addresses.");
    if (![...to, ...cc, ...bcc].every((a) => ADDRESS.test(a))) return badRequest(c, "An address is not valid.");
    if (typeof body.body_text !== "string") return badRequest(c, "body_text is expected.");
    return { to, cc, bcc };
  };

  // --- forward ----------------------------------------------------------------------------------

  app.post("/api/v1/tickets/:ticket/forwards", async (c) => {
    const t = ticketOr404(c);
    if (t instanceof Response) return t;
    if (me(c).role === "auditor") return forbidden(c);
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON body is expected.");
    const envelope = envelopeOf(c, body);
    if (envelope instanceof Response) return envelope;
    if (body.thread !== true && (typeof body.message_id !== "string" || !messagesOf(t).some((m) => m.id === body.message_id))) {
      return badRequest(c, "message_id of this ticket, or thread true, is expected.");
    }
    const attachments = attachmentsOf(c, body.attachments, t);
    if (attachments instanceof Response) return attachments;
    const record: SentMailRecord = { id: crypto.randomUUID(), kind: "forward", ticket_id: t.id, user_id: me(c).id, body, at: state.now() };
    sent().push(record);
    state.collection<OutboxRecord>("outbox").push({
      id: record.id,
      ticket_id: t.id,
      status: "queued",
      kind: "forward",
      by_rule: false,
      to: envelope.to,
      last_error: null,
      body_text: body.body_text as string,
      steps: ["queued", "sending", "sent"],
    });
    state.touchTicket(t, me(c).id);
    return json({ id: record.id }, 202);
  });

  // --- new mail ---------------------------------------------------------------------------------

  app.post("/api/v1/tickets/new-mail", async (c) => {
    const user = me(c);
    if (user.role === "auditor") return forbidden(c, "You may not write mail.");
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON body is expected.");
    const account = state.data.mailAccounts.find((a) => a.id === body.mailbox_id);
    if (!account) return badRequest(c, "mailbox_id names no mailbox.");
    if (!account.may_reply) return problem(c, 409, "mailbox_cannot_send", "Conflict", "This mailbox cannot send.");
    const envelope = envelopeOf(c, body);
    if (envelope instanceof Response) return envelope;
    const subject = typeof body.subject === "string" ? body.subject.trim() : "";
    if (subject === "" || subject.length > 900 || (body.body_text as string).trim() === "") return badRequest(c, "subject and body_text are expected.");
    const attachments = attachmentsOf(c, body.attachments, null);
    if (attachments instanceof Response) return attachments;
    const now = state.now();
    const number = Math.max(0, ...state.data.tickets.map((x) => x.number)) + 1;
    const ticket: Ticket = {
      id: crypto.randomUUID(),
      number,
      version: 1,
      subject,
      status: "pending",
      priority: "normal",
      read_by: [user.id],
      assignee_id: user.id,
      group_id: account.default_group_id,
      team_id: null,
      mail_account_id: account.id,
      created_at: now,
      updated_at: now,
      sla_due_at: null,
      last_from: account.address,
      last_from_name: account.name,
      last_direction: "out",
      contact_email: envelope.to[0]!,
      has_attachments: false,
      attachments_bytes: 0,
      newsletter: null,
      imported: false,
      tags: [],
      trash: null,
    };
    const message: Message = {
      id: crypto.randomUUID(),
      ticket_id: ticket.id,
      direction: "out",
      from: account.address,
      from_name: account.name,
      to: envelope.to,
      subject,
      text: body.body_text as string,
      html: typeof body.body_html === "string" ? body.body_html : `<p>${(body.body_text as string).replace(/&/g, "&amp;").replace(/</g, "&lt;")}</p>`,
      sent_at: now,
      attachments: [],
    };
    state.data.tickets.unshift(ticket);
    state.data.messages.push(message);
    sent().push({ id: crypto.randomUUID(), kind: "new_mail", ticket_id: ticket.id, user_id: user.id, body, at: now });
    state.recordChange({ object_type: "ticket", object_id: ticket.id, op: "create", ticket_id: ticket.id });
    return json({ ticket: { id: ticket.id, number: ticket.number } }, 201);
  });
}
