// The composer's rules without React: fingerprints and the touched state,
// message weight, format resolution, how a reply begins, and the bodies of
// draft saves and replies.

import { htmlToPlainText, textToHtml } from "@/editor/composer-html";
import { ApiError } from "@/public";
import type {
  Draft,
  DraftPayload,
  Envelope,
  FileEntry,
  FileReference,
  Frame,
  MailFormat,
  PlacedSignature,
  ReplyBody,
  ReplyContext,
  ReplyMode,
  ServerDraft,
  SignatureState,
  ThenStatus,
  Visibility,
} from "./types";

export const EMPTY_DRAFT: Draft = { text: "" };
export const EMPTY_ENVELOPE: Envelope = { mode: "reply", to: [], cc: [], bcc: [], files: [] };

export function isBlank(text: string): boolean {
  return text.trim() === "";
}

/** A frame's draft: its text is the body's plain text. */
export function framedDraft(frame: Frame): Draft {
  return { text: htmlToPlainText(frame.body), frame };
}

// ---------------------------------------------------------------------------
// Addresses and the envelope

/** The addresses of a field's text: split at commas, semicolons and white space, without empty pieces. */
export function splitAddresses(text: string): string[] {
  return text
    .split(/[,;\s]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export function fileReference(file: FileEntry): FileReference {
  if (file.upload_id !== undefined) return file.as_link ? { upload_id: file.upload_id, as_link: true } : { upload_id: file.upload_id };
  return { attachment_id: file.attachment_id ?? "" };
}

export function envelopeFingerprint(envelope: Envelope): string {
  return JSON.stringify([envelope.to, envelope.cc, envelope.bcc, envelope.files.map(fileReference), envelope.subject ?? null]);
}

/** The envelope of a mode: To and Cc from the context's recipients of that mode, the rest kept. */
export function withMode(envelope: Envelope, mode: ReplyMode, context: ReplyContext | undefined): Envelope {
  const recipients = context?.recipients?.[mode];
  return { ...envelope, mode, to: [...(recipients?.to ?? [])], cc: [...(recipients?.cc ?? [])] };
}

/** The envelope a fresh reply starts with: the context's reply recipients. */
export function freshEnvelope(context: ReplyContext | undefined): Envelope {
  return withMode(EMPTY_ENVELOPE, "reply", context);
}

/** "Reply all" is offered only when the context's reply-all recipients include a Cc. */
export function replyAllAvailable(context: ReplyContext | undefined): boolean {
  return (context?.recipients?.reply_all?.cc ?? []).length > 0;
}

// ---------------------------------------------------------------------------
// Fingerprints and the touched state

export function draftFingerprint(draft: Draft): string {
  return JSON.stringify(draft.frame ? draft.frame.body : draft.text);
}

/** Touched: non-blank text whose fingerprint differs from the baseline (none for a restored draft), or a changed envelope. */
export function isTouched(draft: Draft, baseline: string | null, envelopeChanged: boolean): boolean {
  return (!isBlank(draft.text) && draftFingerprint(draft) !== baseline) || envelopeChanged;
}

// ---------------------------------------------------------------------------
// Outgoing text and HTML

export interface Outgoing {
  text: string;
  html?: string;
}

function trimEnd(text: string): string {
  return text.replace(/\s+$/u, "");
}

/**
 * What a reply sends. Without a placed signature: a frame's header, body and footer joined (and
 * their plain text), a plain draft's text. With one, the signature goes between body and footer.
 * An active translation sends its text (and the signature text) without HTML; so does the Text format.
 */
export function outgoing(draft: Draft, signature: PlacedSignature | null, options: { translated?: string; textFormat?: boolean } = {}): Outgoing {
  if (options.translated !== undefined) {
    const text = signature ? `${options.translated}\n\n${signature.text}`.trim() : options.translated;
    return { text };
  }
  const frame = draft.frame;
  let result: Outgoing;
  if (!signature) {
    result = frame ? { text: htmlToPlainText(frame.header + frame.body + frame.footer), html: frame.header + frame.body + frame.footer } : { text: draft.text };
  } else if (frame) {
    const parts = [htmlToPlainText(frame.header + frame.body), signature.text];
    if (frame.footer.trim() !== "") parts.push(htmlToPlainText(frame.footer));
    result = { text: parts.join("\n\n").trim(), html: frame.header + frame.body + signature.html + frame.footer };
  } else {
    const text = trimEnd(draft.text);
    result = { text: `${text}\n\n${signature.text}`.trim(), html: textToHtml(text) + signature.html };
  }
  return options.textFormat ? { text: result.text } : result;
}

/** The text the AI tools translate: the outgoing text without the signature. */
export function outgoingWithoutSignature(draft: Draft): string {
  return outgoing(draft, null).text;
}

// ---------------------------------------------------------------------------
// Weight

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** UTF-8 bytes of the outgoing text and HTML plus every file not sent as a link. */
export function messageWeight(sent: Outgoing, files: readonly FileEntry[]): number {
  let weight = utf8Length(sent.text) + (sent.html !== undefined ? utf8Length(sent.html) : 0);
  for (const file of files) if (!file.as_link) weight += file.size;
  return weight;
}

export function isBadScan(file: FileEntry): boolean {
  return file.scan === "infected" || file.scan === "unscannable";
}

/** Held back: a file the scan refused, or a weight over the known limit. */
export function isHeldBack(weight: number, files: readonly FileEntry[], limit: number | null | undefined): boolean {
  return files.some(isBadScan) || (typeof limit === "number" && weight > limit);
}

// ---------------------------------------------------------------------------
// Format

export interface FormatPreferences {
  new: MailFormat;
  reply: MailFormat;
  forward: MailFormat;
}

export const DEFAULT_FORMATS: FormatPreferences = { new: "html", reply: "auto", forward: "auto" };

/** The profile's formats, with the defaults for members it lacks or does not know. */
export function formatPreferences(profile: unknown): FormatPreferences {
  const formats = profile && typeof profile === "object" ? (profile as { formats?: unknown }).formats : undefined;
  const out = { ...DEFAULT_FORMATS };
  if (formats && typeof formats === "object") {
    for (const kind of ["new", "reply", "forward"] as const) {
      const value = (formats as Record<string, unknown>)[kind];
      if (value === "html" || value === "text" || value === "auto") out[kind] = value;
    }
  }
  return out;
}

/** "auto" resolved: HTML for new mail; else by whether the last loaded content had HTML (null: none loaded yet). */
export function resolveFormat(preference: MailFormat, kind: "new" | "reply" | "forward", lastHadHtml: boolean | undefined): "html" | "text" | null {
  if (preference !== "auto") return preference;
  if (kind === "new") return "html";
  if (lastHadHtml === undefined) return null;
  return lastHadHtml ? "html" : "text";
}

/** What the format select shows: HTML for a frame; Text for a plain draft when picked (or, unpicked, resolved) so; else Automatic. */
export function shownFormat(draft: Draft, pick: "html" | "text" | null, resolved: "html" | "text" | null): MailFormat {
  if (draft.frame) return "html";
  if ((pick ?? resolved) === "text") return "text";
  return "auto";
}

/** The draft in the chosen format: HTML frames a plain draft, Text flattens a frame; Automatic changes nothing. */
export function draftInFormat(draft: Draft, format: MailFormat): Draft {
  if (format === "html" && !draft.frame) return framedDraft({ templateId: "", header: "", body: textToHtml(draft.text), footer: "" });
  if (format === "text" && draft.frame) {
    const { header, body, footer } = draft.frame;
    return { text: htmlToPlainText(header + body + footer).trim() };
  }
  return draft;
}

// ---------------------------------------------------------------------------
// Templates (the filling itself is given by the template tools)

/** A template's header and footer filled with the variables, or null when it does not fill. */
export type TemplateFill = (templateHtml: string, variables: Record<string, string>) => { header: string; footer: string } | null;

function filledTemplate(context: ReplyContext | undefined, templateId: string | null | undefined, fill: TemplateFill): { id: string; header: string; footer: string } | null {
  if (!templateId) return null;
  const template = context?.templates?.find((entry) => entry.id === templateId);
  if (!template) return null;
  const parts = fill(template.body_html, context?.variables ?? {});
  return parts ? { id: template.id, ...parts } : null;
}

// ---------------------------------------------------------------------------
// Beginning a reply

export interface Beginning {
  draft: Draft;
  envelope: Envelope;
  /** The known version (from the user's server draft). */
  version: string | null;
  visibility: Visibility;
  /** A fresh draft: it becomes the baseline, is not written to the session and gets the default signature. */
  fresh: boolean;
}

/** The draft and envelope rebuilt from the user's server draft. */
export function fromServerDraft(server: ServerDraft, context: ReplyContext | undefined, fill: TemplateFill): { draft: Draft; envelope: Envelope; visibility: Visibility } {
  const template = filledTemplate(context, server.template_id, fill);
  const draft: Draft = template
    ? framedDraft({ templateId: template.id, header: template.header, footer: template.footer, body: server.body_html ? server.body_html : textToHtml(server.body_text ?? "") })
    : { text: server.body_text ?? "" };
  const cc = server.cc ?? [];
  const to = server.to && server.to.length > 0 ? server.to : [...(context?.recipients?.reply?.to ?? [])];
  const envelope: Envelope = {
    mode: cc.length > 0 ? "reply_all" : "reply",
    to: [...to],
    cc: [...cc],
    bcc: [...(server.bcc ?? [])],
    files: (server.attachments ?? []).map((file) => ({ ...file, as_link: Boolean(file.as_link) })),
  };
  if (typeof server.subject === "string") envelope.subject = server.subject;
  return { draft, envelope, visibility: server.visibility === "team" ? "team" : "private" };
}

export interface BeginInput {
  mine: ServerDraft | undefined;
  session: Draft;
  context: ReplyContext | undefined;
  /** The resolved format of the reply (null: unresolved). */
  format: "html" | "text" | null;
  fill: TemplateFill;
}

export function beginReply({ mine, session, context, format, fill }: BeginInput): Beginning {
  if (mine) {
    const rebuilt = fromServerDraft(mine, context, fill);
    return { ...rebuilt, version: mine.version, fresh: false };
  }
  const envelope = freshEnvelope(context);
  const template = filledTemplate(context, context?.default_template_id, fill);
  const base = { envelope, version: null, visibility: "private" as const };
  if (session.frame) return { ...base, draft: session, fresh: false };
  if (!isBlank(session.text)) {
    const draft = template ? framedDraft({ templateId: template.id, header: template.header, footer: template.footer, body: textToHtml(session.text) }) : session;
    return { ...base, draft, fresh: false };
  }
  let draft: Draft;
  if (template) draft = framedDraft({ templateId: template.id, header: template.header, footer: template.footer, body: "" });
  else if (format === "html") draft = framedDraft({ templateId: "", header: "", body: "", footer: "" });
  else draft = { text: "" };
  return { ...base, draft, fresh: true };
}

// ---------------------------------------------------------------------------
// Request bodies

function envelopeMembers(envelope: Envelope): Pick<DraftPayload, "to" | "cc" | "bcc" | "attachments" | "subject"> {
  const out: Pick<DraftPayload, "to" | "cc" | "bcc" | "attachments" | "subject"> = { cc: envelope.cc, bcc: envelope.bcc, attachments: envelope.files.map(fileReference) };
  return {
    ...(envelope.to.length > 0 ? { to: envelope.to } : {}),
    ...out,
    ...(envelope.subject !== undefined ? { subject: envelope.subject } : {}),
  };
}

/** The draft save's body; a placed signature is joined to the body as when sending, without header and footer. */
export function draftPayload(draft: Draft, envelope: Envelope, visibility: Visibility, signature: PlacedSignature | null): DraftPayload {
  let text: string;
  let html: string | undefined;
  if (signature) {
    const bodyOnly: Draft = draft.frame ? { text: draft.text, frame: { ...draft.frame, header: "", footer: "" } } : draft;
    ({ text, html } = outgoing(bodyOnly, signature));
  } else if (draft.frame) {
    text = htmlToPlainText(draft.frame.body);
    html = draft.frame.body;
  } else text = draft.text;
  return {
    body_text: text,
    ...(html !== undefined ? { body_html: html } : {}),
    template_id: draft.frame && draft.frame.templateId !== "" ? draft.frame.templateId : null,
    visibility,
    ...envelopeMembers(envelope),
  };
}

/** The signature marker: placed (or open), removed when none is placed although choices exist, else absent. */
export function signatureMarker(signature: SignatureState, hasChoices: boolean): "placed" | "removed" | undefined {
  if (signature.placed || signature.open) return "placed";
  return hasChoices ? "removed" : undefined;
}

export interface ReplyInput {
  locale: string;
  sent: Outgoing;
  envelope: Envelope;
  thenStatus: ThenStatus;
  marker: "placed" | "removed" | undefined;
  version: string | null;
}

export function replyBody({ locale, sent, envelope, thenStatus, marker, version }: ReplyInput): ReplyBody {
  return {
    locale,
    body_text: sent.text,
    ...(sent.html !== undefined ? { body_html: sent.html } : {}),
    ...envelopeMembers(envelope),
    then_status: thenStatus,
    ...(marker !== undefined ? { signature: marker } : {}),
    ...(version !== null ? { draft_version: version } : {}),
  };
}

// ---------------------------------------------------------------------------
// Failures

export type SendErrorKey =
  | "reply.error.recipient_suppressed"
  | "reply.error.reply_too_large"
  | "reply.error.attachment_infected"
  | "reply.error.extension_not_allowed"
  | "reply.error.mailbox_cannot_send"
  | "reply.error.forbidden"
  | "reply.error.stale_draft"
  | "reply.error.invalid"
  | "reply.error.failed";

const SEND_CODES = new Set(["recipient_suppressed", "reply_too_large", "attachment_infected", "extension_not_allowed"]);

/** The text of a failed send. */
export function sendErrorKey(failure: unknown): SendErrorKey {
  if (!(failure instanceof ApiError)) return "reply.error.failed";
  if (SEND_CODES.has(failure.code)) return `reply.error.${failure.code}` as SendErrorKey;
  switch (failure.status) {
    case 409:
      return "reply.error.mailbox_cannot_send";
    case 403:
      return "reply.error.forbidden";
    case 412:
      return "reply.error.stale_draft";
    case 400:
      return "reply.error.invalid";
    default:
      return "reply.error.failed";
  }
}

export type UploadErrorKey = "reply.files.notAllowed" | "reply.files.tooLarge" | "reply.files.failed";

export function uploadErrorKey(failure: unknown): UploadErrorKey {
  if (failure instanceof ApiError && failure.code === "extension_not_allowed") return "reply.files.notAllowed";
  if (failure instanceof ApiError && failure.status === 413) return "reply.files.tooLarge";
  return "reply.files.failed";
}
