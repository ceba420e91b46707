// The safe document of received mail: cleaned with DOMPurify, stripped of every
// address the platform did not resolve, given a locked-down policy of its own
// and one data: style sheet, ready for a sandboxed frame's srcdoc.

import DOMPurify from "dompurify";
import { isSafeMailLink } from "./links";
import { startsLikeSignature } from "./signature";
import { filterDeclarations, filterStyleSheet } from "./style-filter";

export const MAIL_POLICY =
  "default-src 'none'; script-src 'none'; style-src data:; img-src 'self' data: blob:; font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

export const BASE_RULES =
  ":root{color-scheme:light}body{margin:0;padding:8px 4px;background:#fff;color:#172033;font:14px/1.6 system-ui,sans-serif;overflow-wrap:anywhere}img,table{max-width:100%}img{height:auto}pre{white-space:pre-wrap;overflow-wrap:anywhere}blockquote{margin-inline:0;padding-inline-start:16px;border-inline-start:3px solid #dbe1ea}a{color:#2456b8;text-decoration:underline}table{border-collapse:collapse}";

export const FOLD_RULES =
  ".mail-fold{margin-block:8px;padding:8px 12px;border:1px solid #dbe1ea;border-radius:6px}.mail-fold>summary{cursor:pointer;color:#536178;font-size:12px}.mail-fold[open]>summary{margin-bottom:8px}";

export const FORBIDDEN_TAGS = ["script", "iframe", "object", "embed", "form", "input", "button", "textarea", "select", "meta", "base", "link", "audio", "video", "source"];
export const FORBIDDEN_ATTRIBUTES = ["srcset", "background", "action", "formaction", "poster", "ping", "download", "target", "autofocus", "contenteditable"];

export const QUOTE_SELECTOR = 'blockquote[type="cite"], .gmail_quote, .yahoo_quoted, .protonmail_quote';
export const SIGNATURE_SELECTOR = '.gmail_signature, .moz-signature, [data-smartmail="gmail_signature"], #Signature';
const FOLD_SELECTOR = "details.mail-fold";
const ANY_FOLD = `${QUOTE_SELECTOR}, ${SIGNATURE_SELECTOR}, ${FOLD_SELECTOR}`;

export interface FoldLabels {
  quote: string;
  signature: string;
}

/** Each distinct img src mapped to the address to show; a source missing here is removed. */
export type ImageMap = ReadonlyMap<string, string>;

/** The cleaned document's root element (in DOMPurify's inert document), or null. */
function clean(html: string): HTMLElement | null {
  const node: unknown = DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true },
    WHOLE_DOCUMENT: true,
    RETURN_DOM: true,
    FORBID_TAGS: FORBIDDEN_TAGS,
    FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
    // Named elements must not shadow document properties: the clobbering protection stays on.
    SANITIZE_DOM: true,
  });
  return node !== null && typeof node === "object" && "querySelectorAll" in node ? (node as HTMLElement) : null;
}

function fold(element: Element, label: string): void {
  const doc = element.ownerDocument;
  const details = doc.createElement("details");
  details.className = "mail-fold";
  const summary = doc.createElement("summary");
  summary.textContent = label;
  details.append(summary);
  element.replaceWith(details);
  details.append(element);
}

/** A paragraph's first line, with line breaks as line feeds. */
function firstLine(p: Element): string {
  const copy = p.cloneNode(true) as Element;
  for (const br of Array.from(copy.querySelectorAll("br"))) br.replaceWith("\n");
  return (copy.textContent ?? "").trimStart().split("\n", 1)[0] ?? "";
}

function foldQuotesAndSignatures(root: Element, labels: FoldLabels): void {
  for (const [selector, label] of [
    [QUOTE_SELECTOR, labels.quote],
    [SIGNATURE_SELECTOR, labels.signature],
  ] as const) {
    for (const element of Array.from(root.querySelectorAll(selector))) {
      if (element.parentElement?.closest(ANY_FOLD)) continue;
      fold(element, label);
    }
  }
  for (const p of Array.from(root.querySelectorAll("p"))) {
    if (p.closest(FOLD_SELECTOR)) continue;
    if (!startsLikeSignature(firstLine(p))) continue;
    const before = p.previousElementSibling;
    if (!before || (before.textContent ?? "").trim() === "") continue;
    fold(p, labels.signature);
  }
}

function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function escapeAttribute(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

/**
 * The complete safe document for mail HTML, or an empty text when cleaning leaves nothing. With
 * fold labels, quotes and signatures are folded into closed disclosures.
 */
export function buildMailDocument(html: string, labels: FoldLabels | null, images: ImageMap): string {
  const root = clean(html);
  if (!root) return "";

  for (const element of Array.from(root.querySelectorAll("[src]"))) {
    const mapped = element.localName === "img" ? images.get(element.getAttribute("src") ?? "") : undefined;
    if (mapped !== undefined) element.setAttribute("src", mapped);
    else element.removeAttribute("src");
  }

  for (const element of Array.from(root.querySelectorAll("[href]"))) {
    const href = element.getAttribute("href") ?? "";
    if (element.localName === "a" && isSafeMailLink(href)) {
      element.setAttribute("rel", "noopener noreferrer");
      element.setAttribute("title", href);
    } else {
      element.removeAttribute("href");
    }
  }

  if (labels) foldQuotesAndSignatures(root, labels);

  const sheets: string[] = [];
  for (const style of Array.from(root.querySelectorAll("style"))) {
    const filtered = filterStyleSheet(style.textContent ?? "");
    if (filtered !== "") sheets.push(filtered);
    style.remove();
  }
  const inline: string[] = [];
  Array.from(root.querySelectorAll("[style]")).forEach((element, n) => {
    element.classList.add(`mail-inline-${n}`);
    inline.push(`.mail-inline-${n}{${filterDeclarations(element.getAttribute("style") ?? "")}}`);
    element.removeAttribute("style");
  });

  const sheet = [BASE_RULES, ...(labels ? [FOLD_RULES] : []), ...sheets, ...inline].join("\n");
  const body = root.querySelector("body");
  const bodyClass = body?.getAttribute("class") ?? "";
  const content = (body ?? root).innerHTML;
  return (
    "<!doctype html><html><head>" +
    `<meta http-equiv="Content-Security-Policy" content="${MAIL_POLICY}">` +
    '<meta charset="utf-8">' +
    '<meta name="referrer" content="no-referrer">' +
    `<link rel="stylesheet" href="data:text/css;base64,${utf8Base64(sheet)}">` +
    `</head><body class="${escapeAttribute(bodyClass)}">${content}</body></html>`
  );
}
