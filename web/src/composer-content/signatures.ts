// Signatures in the composer: the choices a reply context offers, the placed signature, opening it
// for editing and protecting it again, and the marker sent with the message.

import { htmlToPlainText } from "@/message";
import { fillHtml, fillText, type Variables } from "./placeholders";
import { findSignature, reserialised } from "./signature-lookup";
import type { ComposerDraft } from "./templates";

export type SignatureLevel = "user" | "team" | "mailbox";

/** A signature as a reply context (or a mailbox's signature context) carries it. */
export interface SignaturePiece {
  /** Absent for the context's default signature when it is a level signature. */
  id?: string;
  level: SignatureLevel;
  name: string;
  body_html: string;
  body_text: string;
  preview_html?: string | null;
}

export interface SignatureContext {
  signature?: SignaturePiece | null;
  signatures?: readonly SignaturePiece[] | null;
}

export interface SignatureChoice {
  key: string;
  /** The name; for the level choice, empty: its label is the level's text. */
  label: string;
  /** Set for the level choice. */
  level?: SignatureLevel;
  piece: SignaturePiece;
}

export interface PlacedSignature {
  key: string;
  label: string;
  html: string;
  text: string;
  preview: string;
}

export type SignatureMarker = "placed" | "removed";

/** The key of a level choice. */
export function levelKey(level: SignatureLevel): string {
  return `level:${level}`;
}

/**
 * The level choice first when the context's signature has no id, then one choice per listed
 * signature (key its id, label its name).
 */
export function signatureChoices(context: SignatureContext): SignatureChoice[] {
  const choices: SignatureChoice[] = [];
  const current = context.signature;
  if (current && !current.id) choices.push({ key: levelKey(current.level), label: "", level: current.level, piece: current });
  for (const piece of context.signatures ?? []) {
    if (piece.id) choices.push({ key: piece.id, label: piece.name, piece });
  }
  return choices;
}

/** The context's signature id, else the key of its level, else empty. */
export function defaultSignatureKey(context: SignatureContext): string {
  const current = context.signature;
  if (!current) return "";
  return current.id ? current.id : levelKey(current.level);
}

/** The choice filled from the variables, ready to be placed; `label` is what the preview names. */
export function placeSignature(choice: SignatureChoice, label: string, variables: Variables): PlacedSignature {
  const { piece } = choice;
  return {
    key: choice.key,
    label,
    html: fillHtml(piece.body_html, variables),
    text: fillText(piece.body_text, variables),
    preview: fillHtml(piece.preview_html || piece.body_html, variables),
  };
}

/** The choices whose label holds the search, ignoring case. */
export function matchingChoices<T extends { label: string }>(choices: readonly T[], search: string): T[] {
  const wanted = search.trim().toLocaleLowerCase();
  if (wanted === "") return [...choices];
  return choices.filter((choice) => choice.label.toLocaleLowerCase().includes(wanted));
}

/**
 * The key that applies in a forward or new mail: the chosen one when it was made for this place
 * and names a choice (an empty choice only when no signature is required), else the default.
 */
export function effectiveSignatureKey(
  chosen: { place: string; key: string } | null | undefined,
  place: string,
  defaultKey: string,
  choices: readonly SignatureChoice[],
  required: boolean,
): string {
  if (!chosen || chosen.place !== place) return defaultKey;
  if (chosen.key === "") return required ? defaultKey : "";
  return choices.some((choice) => choice.key === chosen.key) ? chosen.key : defaultKey;
}

function trimEnd(text: string): string {
  return text.replace(/\s+$/u, "");
}

/**
 * The draft with the signature appended: after the body of a frame, or after a blank line of a plain
 * text. A frame whose body already ends with the signature (the editor's form of it counts) is left
 * as it is, so the signature is never there twice.
 */
export function openSignature(draft: ComposerDraft, signature: PlacedSignature): ComposerDraft {
  if (draft.frame) {
    if (findSignature(draft.frame.body, signature.html)?.atEnd) return draft;
    const body = draft.frame.body + signature.html;
    return { text: htmlToPlainText(body), frame: { ...draft.frame, body } };
  }
  return { text: `${trimEnd(draft.text)}\n\n${signature.text}` };
}

/** The framed body without the last occurrence of the signature's HTML, or null when it does not occur. */
function withoutLastCopy(body: string, html: string): string | null {
  const at = html === "" ? -1 : body.lastIndexOf(html);
  return at < 0 ? null : body.slice(0, at) + body.slice(at + html.length);
}

/**
 * The framed body without the signature. The body holds it as the editor wrote it back, so it is
 * found by its blocks' text (see signature-lookup.ts); the body keeps its own writing where cutting
 * out the signature's exact HTML takes out the same blocks. A signature without text the editor
 * keeps is only found by its exact HTML.
 */
function withoutSignature(body: string, html: string): string | null {
  const exact = withoutLastCopy(body, html);
  const found = findSignature(body, html);
  if (!found) return exact;
  return exact !== null && reserialised(exact) === found.without ? exact : found.without;
}

/**
 * The draft without the last occurrence of the open signature (in a frame, as the editor wrote it
 * back; its text in a plain draft, which then loses trailing blanks); unchanged when the signature
 * is not found.
 */
export function protectSignature(draft: ComposerDraft, signature: PlacedSignature): ComposerDraft {
  if (draft.frame) {
    const body = withoutSignature(draft.frame.body, signature.html);
    if (body === null) return draft;
    return { text: htmlToPlainText(body), frame: { ...draft.frame, body } };
  }
  const at = draft.text.lastIndexOf(signature.text);
  if (signature.text === "" || at < 0) return draft;
  return { text: trimEnd(draft.text.slice(0, at) + draft.text.slice(at + signature.text.length)) };
}

/** `placed` with a signature placed (or open), `removed` without one although choices exist, else nothing. */
export function signatureMarker(hasChoices: boolean, placedOrOpen: boolean): SignatureMarker | undefined {
  if (!hasChoices) return undefined;
  return placedOrOpen ? "placed" : "removed";
}
