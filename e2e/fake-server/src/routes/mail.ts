// The message view's endpoints: a message's content (HTML, source, received copies, image release),
// its attachments with their antivirus states and files, the person's trusted senders, and the mail
// pictures the server rewrites released images to. Seeded messages answer from their own text and
// HTML; the fixture ticket's messages (mail-fixtures.ts) show the cases the view handles.
import { type App, type Ctx, me } from "../context.js";
import type { Message, User } from "../data.js";
import { badRequest, jsonBody, json, noContent, notFound, problem } from "../http.js";
import {
  FIXTURE_MESSAGES,
  imagesHtml,
  MAIL_FIXTURE_TICKET,
  type FixtureAttachment,
  type FixtureMessage,
} from "../mail-fixtures.js";
import type { ServerState } from "../state.js";

interface TrustedSender {
  id: string;
  user_id: string;
  kind: "address" | "domain";
  value: string;
}

const SOURCE_LIMIT = 256 * 1024;

/** A PDF of `pages` pages, each saying its number, with a correct cross-reference table. */
export function fixturePdf(pages: number): Buffer {
  const objects: string[] = [];
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i * 2} 0 R`).join(" ");
  objects.push("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  const font = 3 + pages * 2;
  for (let i = 0; i < pages; i++) {
    const stream = `BT /F1 24 Tf 72 720 Td (Fixture page ${i + 1}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${font} 0 R >> >> >>`);
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  objects.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

// A 4 x 2 PNG in two colours.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAG0lEQVR4nGM4oRF1QiNKBIwYTmjcOaFxRwSMAHXWCYn4xt9zAAAAAElFTkSuQmCC",
  "base64",
);

function fileOf(kind: FixtureAttachment["kind"]): { bytes: Buffer; type: string } {
  if (kind === "pdf") return { bytes: fixturePdf(2), type: "application/pdf" };
  if (kind === "png") return { bytes: PNG, type: "image/png" };
  return { bytes: Buffer.from("not a real program\n"), type: "application/octet-stream" };
}

function mimeSource(from: string, subject: string, text: string, html: string | null): string {
  const lines = [
    `From: ${from}`,
    `Subject: ${subject}`,
    "MIME-Version: 1.0",
    'Content-Type: multipart/alternative; boundary="b1"',
    "",
    "--b1",
    "Content-Type: text/plain; charset=utf-8",
    "",
    text,
  ];
  if (html !== null) lines.push("--b1", "Content-Type: text/html; charset=utf-8", "", html);
  lines.push("--b1--", "");
  return lines.join("\r\n");
}

export function registerMail(app: App, state: ServerState): void {
  const trusted = () => state.collection<TrustedSender>("mail.trustedSenders");
  /** How often each fixture attachment list was fetched, for the scans that finish later. */
  const listings = () => state.collection<{ key: string; count: number }>("mail.listings");

  const fixture = (c: Ctx): FixtureMessage | undefined =>
    c.req.param("ticket") === MAIL_FIXTURE_TICKET ? FIXTURE_MESSAGES.find((m) => m.id === c.req.param("message")) : undefined;
  const seeded = (c: Ctx): Message | undefined =>
    state.data.messages.find((m) => m.ticket_id === c.req.param("ticket") && m.id === c.req.param("message"));

  const trustedFor = (user: User, address: string) => {
    const lower = address.toLowerCase();
    return trusted().some(
      (s) =>
        s.user_id === user.id &&
        (s.kind === "address" ? s.value === lower : lower.endsWith(`@${s.value}`) || lower.endsWith(`.${s.value}`)),
    );
  };

  app.get("/api/v1/tickets/:ticket/messages/:message/content", (c) => {
    const q = new URL(c.req.url).searchParams;
    const format = q.get("format") ?? "html";
    if (format !== "html" && format !== "source") return badRequest(c, "format is html or source.");
    const origin = new URL(c.req.url).origin;
    const f = fixture(c);
    const m = f ? undefined : seeded(c);
    if (!f && !m) return problem(c, 404, "not_found", "Not Found", "No such message.");
    const deliveries = f?.deliveries ?? [{ id: `${c.req.param("message")}-copy`, mailbox: "support@northwind.test", received_at: m?.sent_at ?? "" }];
    const deliveryId = q.get("delivery_id") ?? deliveries[0]!.id;
    if (!deliveries.some((d) => d.id === deliveryId)) return problem(c, 404, "not_found", "Not Found", "No such received copy.");
    const sender = f?.sender ?? m!.from;
    const blocked = f?.blocked_images ?? 0;
    const released = q.get("images") === "show";
    const trustedSender = blocked > 0 && trustedFor(me(c), sender);
    const shownFor = blocked === 0 ? undefined : released ? "requested" : trustedSender ? "trusted_sender" : undefined;
    let html = f ? f.body_html : m!.html;
    if (f && html === "(images)") html = imagesHtml(shownFor ? origin : null);
    const copyNote = deliveries.length > 1 ? `<p>Received by ${deliveries.find((d) => d.id === deliveryId)!.mailbox}</p>` : "";
    const bodyHtml = html === null || f?.is_encrypted ? null : html.replace("</body>", `${copyNote}</body>`) + (html.includes("</body>") ? "" : copyNote);
    const full = mimeSource(sender, "Fixture", f?.body_text ?? m!.text, html);
    return json({
      body_html: format === "html" ? bodyHtml : null,
      is_encrypted: f?.is_encrypted === true,
      source: format === "source" ? full.slice(0, SOURCE_LIMIT) : null,
      source_truncated: format === "source" && full.length > SOURCE_LIMIT,
      size_bytes: Buffer.byteLength(full),
      delivery_id: deliveryId,
      deliveries,
      images: {
        ...(shownFor ? { shown_for: shownFor } : {}),
        blocked: shownFor ? 0 : blocked,
        allowed: f?.images_allowed ?? true,
        sender,
        sender_verified: f?.sender_verified ?? true,
      },
    });
  });

  /** The message's attachments; `listing` counts this as one fetch of the list (scans finish after some). */
  const attachmentsOf = (c: Ctx, listing: boolean) => {
    const f = fixture(c);
    if (f) {
      const key = `${c.req.param("ticket")}/${f.id}`;
      let entry = listings().find((x) => x.key === key);
      if (!entry) listings().push((entry = { key, count: 0 }));
      const seen = entry.count;
      if (listing) entry.count++;
      return (f.attachments ?? []).map((a) => ({
        id: a.id,
        filename: a.filename,
        content_type: a.content_type,
        size: fileOf(a.kind).bytes.length,
        scan: seen < (a.pending_listings ?? 0) ? "pending" : (a.scan ?? "clean"),
        is_inline: a.is_inline === true,
      }));
    }
    const m = seeded(c);
    if (!m) return null;
    return m.attachments.map((a) => ({ id: a.id, filename: a.name, content_type: a.content_type, size: a.size, scan: "clean", is_inline: false }));
  };

  app.get("/api/v1/tickets/:ticket/messages/:message/attachments", (c) => {
    const list = attachmentsOf(c, true);
    if (!list) return notFound(c, "No such message.");
    return json({ attachments: list });
  });

  app.get("/api/v1/tickets/:ticket/messages/:message/attachments/:attachment", (c) => {
    const list = attachmentsOf(c, false);
    const a = list?.find((x) => x.id === c.req.param("attachment"));
    if (!a) return notFound(c, "No such file.");
    if (a.scan === "pending") return problem(c, 409, "file_pending", "Conflict", "The file is still being scanned.");
    if (a.scan === "infected") return problem(c, 403, "file_blocked", "Forbidden", "The antivirus blocked this file.");
    const f = fixture(c);
    const kind = f?.attachments?.find((x) => x.id === a.id)?.kind ?? "pdf";
    const file = fileOf(kind);
    return new Response(new Uint8Array(file.bytes), { status: 200, headers: { "content-type": file.type, "content-length": String(file.bytes.length) } });
  });

  // The server's copies of released external pictures, on its own origin.
  app.get("/api/v1/mail-images/:picture", () => new Response(new Uint8Array(PNG), { status: 200, headers: { "content-type": "image/png" } }));

  app.get("/api/v1/me/trusted-senders", (c) =>
    json({ senders: trusted().filter((s) => s.user_id === me(c).id).map(({ id, kind, value }) => ({ id, kind, value })) }),
  );
  app.post("/api/v1/me/trusted-senders", async (c) => {
    const body = await jsonBody(c);
    const kind = body?.kind;
    const value = typeof body?.value === "string" ? body.value.trim().toLowerCase() : "";
    if ((kind !== "address" && kind !== "domain") || value === "") return badRequest(c, "kind (address or domain) and value are expected.");
    if (kind === "address" && !/^[^@\s]+@[^@\s]+$/.test(value)) return badRequest(c, "An address is expected.");
    if (kind === "domain" && !/^[^@\s]+\.[^@\s]+$/.test(value)) return badRequest(c, "A domain is expected.");
    const user = me(c);
    let entry = trusted().find((s) => s.user_id === user.id && s.kind === kind && s.value === value);
    if (!entry) trusted().push((entry = { id: crypto.randomUUID(), user_id: user.id, kind, value }));
    return json({ id: entry.id, kind: entry.kind, value: entry.value }, 201);
  });
  app.delete("/api/v1/me/trusted-senders/:sender", (c) => {
    const list = trusted();
    const index = list.findIndex((s) => s.id === c.req.param("sender") && s.user_id === me(c).id);
    if (index === -1) return notFound(c);
    list.splice(index, 1);
    return noContent();
  });
}
