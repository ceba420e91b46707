// Placeholders `{{name}}` in templates, signatures and text blocks, filled from the variables the
// server sends with a reply context.

import { cleanComposerHtml, escapeHtml } from "@/message";

/** Placeholder name to its text. */
export type Variables = Readonly<Record<string, string>>;

/** `{{`, one or more characters other than braces, `}}`. */
const PLACEHOLDER = /\{\{([^{}]+)\}\}/g;

function valueOf(variables: Variables, name: string): string {
  return Object.prototype.hasOwnProperty.call(variables, name) ? String(variables[name]) : "";
}

/** The distinct placeholder names of a text, in order of first appearance. */
export function placeholderNames(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(PLACEHOLDER), (match) => match[1]!))];
}

/** Every placeholder but those in `keep` replaced by its HTML-escaped value (an unknown name by nothing); not cleaned. */
export function replaceInHtml(html: string, variables: Variables, keep: readonly string[] = []): string {
  return html.replace(PLACEHOLDER, (whole, name: string) => (keep.includes(name) ? whole : escapeHtml(valueOf(variables, name))));
}

/** HTML with its placeholders filled by escaped values, then cleaned to composer HTML. */
export function fillHtml(html: string, variables: Variables): string {
  return cleanComposerHtml(replaceInHtml(html, variables));
}

/** Text with its placeholders filled by the plain values. */
export function fillText(text: string, variables: Variables): string {
  return text.replace(PLACEHOLDER, (_whole, name: string) => valueOf(variables, name));
}

/** `{{name}}` as shown in hints. */
export function placeholder(name: string): string {
  return `{{${name}}}`;
}
