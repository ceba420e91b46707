// Text blocks: the rows the server lists, the form's body and savability, the request keys and the
// failure texts.

import type { QueryClient, QueryKey } from "@tanstack/react-query";
import type { TextKey } from "@/i18n";
import { cleanComposerHtml, htmlToPlainText } from "@/message";
import { ApiError } from "@/public";

export interface TextBlock {
  id: string;
  name: string;
  category?: string | null;
  shared: boolean;
  version: number;
  body_html: string;
  body_text: string;
}

export interface TextBlockForm {
  name: string;
  category: string;
  html: string;
}

export interface TextBlockBody {
  name: string;
  category: string | null;
  body_html: string;
  body_text: string;
  shared?: boolean;
}

export const NAME_MAX = 100;
export const CATEGORY_MAX = 50;
export const SEARCH_MAX = 100;

/** The text cut to at most `max` code points. */
export function limitCodePoints(text: string, max: number): string {
  const points = Array.from(text);
  return points.length <= max ? text : points.slice(0, max).join("");
}

/** The rows of a list answer: a list, or the `items` (or `text_blocks`) of an object. */
export function blockRows(data: unknown): TextBlock[] {
  const rows = Array.isArray(data)
    ? data
    : data && typeof data === "object"
      ? ((data as { items?: unknown; text_blocks?: unknown }).items ?? (data as { text_blocks?: unknown }).text_blocks)
      : undefined;
  return Array.isArray(rows) ? (rows.filter((row) => row && typeof row === "object" && typeof (row as TextBlock).id === "string") as TextBlock[]) : [];
}

/** The categories of GET /text-blocks/categories: a list, or the `categories` of an object. */
export function categoryRows(data: unknown): string[] {
  const rows = Array.isArray(data) ? data : data && typeof data === "object" ? (data as { categories?: unknown }).categories : undefined;
  return Array.isArray(rows) ? rows.filter((row): row is string => typeof row === "string" && row !== "") : [];
}

/** The form of an existing block, or the empty form of a new one. */
export function blockForm(block: TextBlock | null): TextBlockForm {
  return block ? { name: block.name, category: block.category ?? "", html: block.body_html } : { name: "", category: "", html: "" };
}

/** Save is possible with a name and a text that has something to read once cleaned. */
export function blockSavable(form: TextBlockForm): boolean {
  return form.name.trim() !== "" && htmlToPlainText(form.html).trim() !== "";
}

/** The saved body; a new block also names the list's kind. */
export function blockBody(form: TextBlockForm, newShared?: boolean): TextBlockBody {
  const html = cleanComposerHtml(form.html);
  const category = form.category.trim();
  const body: TextBlockBody = { name: form.name.trim(), category: category === "" ? null : category, body_html: html, body_text: htmlToPlainText(html) };
  if (newShared !== undefined) body.shared = newShared;
  return body;
}

/** The query members of the composer's list: the trimmed search and the category, each only when set. */
export function blockQuery(search: string, category: string): { q?: string; category?: string } | undefined {
  const q = limitCodePoints(search, SEARCH_MAX).trim();
  const query: { q?: string; category?: string } = {};
  if (q !== "") query.q = q;
  if (category !== "") query.category = category;
  return Object.keys(query).length > 0 ? query : undefined;
}

/** Whether a query key belongs to the text blocks: its first element is "/text-blocks" or below it. */
export function isTextBlockKey(key: QueryKey): boolean {
  const first = key[0];
  return typeof first === "string" && (first === "/text-blocks" || first.startsWith("/text-blocks/"));
}

export function refreshTextBlocks(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ predicate: (query) => isTextBlockKey(query.queryKey) });
}

/** The failure text of a save or delete. */
export function textBlockErrorKey(error: unknown): TextKey {
  const status = error instanceof ApiError ? error.status : 0;
  if (status === 409) return "textBlocks.error.name";
  if (status === 422) return "textBlocks.error.limit";
  if (status === 412) return "textBlocks.error.stale";
  if (status === 400) return "textBlocks.error.invalid";
  return "textBlocks.error.failed";
}
