// The session copy of a reply: written on every edit, read when a reply
// begins and carried across an update by the hand-off.

import { cleanComposerHtml, htmlToPlainText } from "@/editor/composer-html";
import type { Draft } from "./types";

export const SESSION_PREFIX = "corvane:reply:v1:";

export function sessionKey(ticket: string): string {
  return `corvane.draft.${ticket}`;
}

/** The stored form of a draft, or null to remove the key (an empty plain draft). */
export function encodeSessionCopy(draft: Draft): string | null {
  if (draft.frame) {
    const { templateId, header, body, footer } = draft.frame;
    return SESSION_PREFIX + JSON.stringify({ templateId, header, body, footer });
  }
  return draft.text === "" ? null : draft.text;
}

/** The draft of a stored value; anything unreadable gives an empty plain draft. */
export function decodeSessionCopy(value: string | null): Draft {
  if (value === null) return { text: "" };
  if (!value.startsWith(SESSION_PREFIX)) return { text: value };
  let parsed: unknown;
  try {
    parsed = JSON.parse(value.slice(SESSION_PREFIX.length));
  } catch {
    return { text: "" };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return { text: "" };
  const record = parsed as Record<string, unknown>;
  const { templateId, header, body, footer } = record;
  if (typeof templateId !== "string" || typeof header !== "string" || typeof body !== "string" || typeof footer !== "string") return { text: "" };
  const clean = { templateId, header: cleanComposerHtml(header), body: cleanComposerHtml(body), footer: cleanComposerHtml(footer) };
  return { text: htmlToPlainText(clean.body), frame: clean };
}

export function readSessionCopy(ticket: string): Draft {
  try {
    return decodeSessionCopy(sessionStorage.getItem(sessionKey(ticket)));
  } catch {
    return { text: "" };
  }
}

export function writeSessionCopy(ticket: string, draft: Draft): void {
  try {
    const value = encodeSessionCopy(draft);
    if (value === null) sessionStorage.removeItem(sessionKey(ticket));
    else sessionStorage.setItem(sessionKey(ticket), value);
  } catch {
    // Storage refused: the server draft still keeps the text.
  }
}

export function clearSessionCopy(ticket: string): void {
  try {
    sessionStorage.removeItem(sessionKey(ticket));
  } catch {
    // Nothing to clear where storage is refused.
  }
}
