// Rules of the forward and new-mail dialogs that hold no framework: the outgoing text and HTML with
// a signature, the message weight, when sending is possible, which attachments start checked, the
// request bodies and the failure texts.

import { signatureMarker as replySignatureMarker, type SignatureMarker } from "@/composer-content";
import { utf8Length } from "@/composer/rules";
import { textToHtml } from "@/message";
import { ApiError } from "@/public";

export type MailFormat = "html" | "text";

/** A signature placed under the comment or body: filled HTML and text. */
export interface PlacedSignature {
  key: string;
  label: string;
  html: string;
  text: string;
  preview: string;
}

export interface OutgoingBody {
  body_text: string;
  body_html?: string;
}

/** An address field's list, split as the reply's fields are. */
export { splitAddresses } from "@/composer/rules";

/**
 * The outgoing text and HTML. In Text format only the text; else the HTML (or the text as
 * paragraphs) as well. A placed signature follows the text after a blank line and the HTML at its end.
 */
export function outgoingBody(format: MailFormat, text: string, html: string | null, signature: PlacedSignature | null): OutgoingBody {
  const bodyText = signature ? `${text.trimEnd()}\n\n${signature.text}`.trim() : text;
  if (format === "text") return { body_text: bodyText };
  const base = html ?? textToHtml(signature ? text.trim() : text);
  return { body_text: bodyText, body_html: signature ? base + signature.html : base };
}

/** `placed` with a signature, `removed` when choices exist but none is placed, absent without choices. */
export function signatureMarker(hasChoices: boolean, placed: PlacedSignature | null): SignatureMarker | undefined {
  return replySignatureMarker(hasChoices, placed !== null);
}

export interface WeightFile {
  size: number;
  as_link?: boolean;
  scan?: string;
}

/** The message weight: text and HTML in UTF-8 bytes, and every file not sent as a link. */
export function messageWeight(body: OutgoingBody, files: readonly WeightFile[]): number {
  let weight = utf8Length(body.body_text);
  if (body.body_html !== undefined) weight += utf8Length(body.body_html);
  for (const file of files) if (!file.as_link) weight += file.size;
  return weight;
}

/** The weight is held back by a dangerous or unscannable file, or by passing the limit when it is known. */
export function weightHeldBack(weight: number, files: readonly WeightFile[], limit: number | undefined): boolean {
  if (files.some((file) => file.scan === "infected" || file.scan === "unscannable")) return true;
  return limit !== undefined && weight > limit;
}

export function forwardSendEnabled(input: { to: readonly string[]; heldBack: boolean; sending: boolean }): boolean {
  return input.to.length > 0 && !input.heldBack && !input.sending;
}

export function newMailSendEnabled(input: { mailbox: string | undefined; to: readonly string[]; subject: string; text: string; sending: boolean }): boolean {
  return Boolean(input.mailbox) && input.to.length > 0 && input.subject.trim() !== "" && input.text.trim() !== "" && !input.sending;
}

export interface ForwardAttachment {
  id: string;
  filename?: string | null;
  size: number;
  scan: string;
  is_inline?: boolean;
}

/** The attachments that can go along: every one that is not inline. */
export function forwardable(list: readonly ForwardAttachment[]): ForwardAttachment[] {
  return list.filter((attachment) => !attachment.is_inline);
}

export interface AttachmentChoice {
  /** Checked attachment ids. */
  checked: ReadonlySet<string>;
  /** Messages whose list has loaded once. */
  seen: ReadonlySet<string>;
}

export const noAttachmentChoice: AttachmentChoice = { checked: new Set(), seen: new Set() };

/**
 * A message's attachment list has loaded: on its first load every clean attachment is checked;
 * later loads (scans finishing) check nothing by themselves.
 */
export function onAttachmentsLoaded(choice: AttachmentChoice, message: string, list: readonly ForwardAttachment[]): AttachmentChoice {
  if (choice.seen.has(message)) return choice;
  const checked = new Set(choice.checked);
  for (const attachment of forwardable(list)) if (attachment.scan === "clean") checked.add(attachment.id);
  return { checked, seen: new Set([...choice.seen, message]) };
}

/** Checking by hand: only clean attachments can be checked. */
export function toggleAttachment(choice: AttachmentChoice, attachment: ForwardAttachment, on: boolean): AttachmentChoice {
  if (on && attachment.scan !== "clean") return choice;
  const checked = new Set(choice.checked);
  if (on) checked.add(attachment.id);
  else checked.delete(attachment.id);
  return { ...choice, checked };
}

export interface UploadEntry {
  upload_id: string;
  filename: string;
  content_type?: string;
  size: number;
  scan: string;
  as_link: boolean;
}

export type AttachmentRef = { attachment_id: string } | { upload_id: string; as_link: boolean };

export function attachmentRefs(chosen: readonly string[], uploads: readonly UploadEntry[]): AttachmentRef[] {
  return [
    ...chosen.map((id) => ({ attachment_id: id })),
    ...uploads.map((upload) => ({ upload_id: upload.upload_id, as_link: upload.as_link })),
  ];
}

export interface ForwardInput {
  message?: string;
  to: string[];
  cc: string[];
  bcc: string[];
  body: OutgoingBody;
  signature: "placed" | "removed" | undefined;
  attachments: AttachmentRef[];
  locale: string;
}

/** The forward's body, members in a fixed order so that the same forward gives the same JSON. */
export function forwardPayload(input: ForwardInput): Record<string, unknown> {
  return {
    ...(input.message ? { message_id: input.message } : { thread: true }),
    to: input.to,
    cc: input.cc,
    bcc: input.bcc,
    body_text: input.body.body_text,
    ...(input.body.body_html !== undefined ? { body_html: input.body.body_html } : {}),
    ...(input.signature ? { signature: input.signature } : {}),
    attachments: input.attachments,
    locale: input.locale,
  };
}

export interface NewMailInput {
  mailbox: string;
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: OutgoingBody;
  signature: "placed" | "removed" | undefined;
  attachments: AttachmentRef[];
  locale: string;
}

export function newMailPayload(input: NewMailInput): Record<string, unknown> {
  return {
    mailbox_id: input.mailbox,
    to: input.to,
    cc: input.cc,
    bcc: input.bcc,
    subject: input.subject,
    body_text: input.body.body_text,
    ...(input.body.body_html !== undefined ? { body_html: input.body.body_html } : {}),
    ...(input.signature ? { signature: input.signature } : {}),
    attachments: input.attachments,
    locale: input.locale,
  };
}

const NAMED_ERRORS = new Set([
  "recipient_suppressed",
  "reply_too_large",
  "attachment_infected",
  "extension_not_allowed",
  "mailbox_cannot_send",
  "signature_required",
]);

/** The failure text key of a forward (`newMail` also maps 403 to its own text). */
export function sendErrorKey(error: unknown, newMail: boolean): string {
  if (error instanceof ApiError) {
    if (NAMED_ERRORS.has(error.code)) return `reply.error.${error.code}`;
    if (error.status === 400) return "reply.error.invalid";
    if (newMail && error.status === 403) return "reply.error.forbidden";
  }
  return "reply.error.failed";
}
