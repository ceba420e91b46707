// The plain-text part of a message: quotes, attributions and signatures found
// line by line, and the web addresses in the text.

import { startsLikeSignature } from "./signature";

export type MailTextKind = "body" | "quote" | "signature";

export interface MailTextPart {
  kind: MailTextKind;
  text: string;
}

/** Signatures longer than this are left as body text. */
export const MAX_SIGNATURE_LINES = 20;

const ATTRIBUTION = /(?:(?:wrote|schrieb|написал|писал)(?:а|\(а\))?|écrit)\s*:?$/iu;

const isBlank = (line: string) => line.trim() === "";

/** The message text split into body, quote and signature parts. */
export function splitMailText(text: string): MailTextPart[] {
  const whole = text.replace(/\r\n?/g, "\n").trim();
  if (whole === "") return [];
  const lines = whole.split("\n");
  const kinds: MailTextKind[] = lines.map((line) => (/^\s*>/.test(line) ? "quote" : "body"));

  // An attribution line followed (after blank lines) by a quote joins the quote.
  for (let i = 0; i < lines.length; i++) {
    if (kinds[i] !== "body" || !ATTRIBUTION.test(lines[i]!.trim())) continue;
    let next = i + 1;
    while (next < lines.length && isBlank(lines[next]!)) next++;
    if (next < lines.length && kinds[next] === "quote") for (let j = i; j < next; j++) kinds[j] = "quote";
  }

  const start = lines.findIndex((line, i) => kinds[i] === "body" && startsLikeSignature(line));
  if (start > 0 && lines.slice(0, start).some((line, i) => kinds[i] === "body" && !isBlank(line))) {
    let end = start;
    while (end < lines.length && kinds[end] === "body") end++;
    if (end - start <= MAX_SIGNATURE_LINES) for (let j = start; j < end; j++) kinds[j] = "signature";
  }

  const parts: MailTextPart[] = [];
  lines.forEach((line, i) => {
    const kind = kinds[i]!;
    const last = parts[parts.length - 1];
    if (last && last.kind === kind) last.text += `\n${line}`;
    else parts.push({ kind, text: line });
  });
  if (!parts.some((part) => part.kind === "body" && !isBlank(part.text))) return [{ kind: "body", text: whole }];
  return parts;
}

export type TextSegment = { text: string; url?: undefined } | { text: string; url: URL };

const ADDRESS = /https?:\/\/[^\s<>"']+/g;
const TRAILING = new Set([".", ",", "!", "?", ";", ":"]);
const PARTNERS: Record<string, string> = { ")": "(", "]": "[", "}": "{" };

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n++;
  return n;
}

/** The address without trailing punctuation and unbalanced closing brackets. */
function trimAddress(candidate: string): string {
  let address = candidate;
  for (;;) {
    const last = address.slice(-1);
    if (last === "") return address;
    const open = PARTNERS[last];
    if (TRAILING.has(last) || (open !== undefined && count(address, last) > count(address, open))) address = address.slice(0, -1);
    else return address;
  }
}

function webAddress(text: string): URL | null {
  try {
    const url = new URL(text);
    if ((url.protocol !== "http:" && url.protocol !== "https:") || url.hostname === "") return null;
    if (url.username !== "" || url.password !== "") return null;
    return url;
  } catch {
    return null;
  }
}

/** The text cut into plain runs and web addresses (http and https with a host, without credentials). */
export function textSegments(text: string): TextSegment[] {
  const out: TextSegment[] = [];
  let plain = "";
  let at = 0;
  for (const match of text.matchAll(ADDRESS)) {
    const address = trimAddress(match[0]);
    const url = webAddress(address);
    const index = match.index;
    if (!url) continue;
    plain += text.slice(at, index);
    if (plain !== "") out.push({ text: plain });
    plain = "";
    out.push({ text: address, url });
    at = index + address.length;
  }
  plain += text.slice(at);
  if (plain !== "") out.push({ text: plain });
  return out;
}

/** How a web address is summarised: its origin, then path, query and fragment cut to 32 characters. */
export function addressSummary(url: URL): string {
  const rest = url.pathname + url.search + url.hash;
  const chars = Array.from(rest);
  return url.origin + (chars.length > 32 ? `${chars.slice(0, 32).join("")}…` : rest);
}
