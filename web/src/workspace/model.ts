// The workspace's address state, its items, the edit form's values and the change it sends.

import type { TextKey } from "@/i18n";

/** The address state of /workspace; anything else in the address is dropped. */
export interface WorkspaceSearch {
  kind?: "note" | "file";
  mine?: true;
  tag?: string;
  item?: string;
}

export function validateWorkspaceSearch(search: Record<string, unknown>): WorkspaceSearch {
  const kind = search.kind === "note" || search.kind === "file" ? search.kind : undefined;
  const mine = search.mine === true || search.mine === "true" ? true : undefined;
  const tag = typeof search.tag === "string" && search.tag.trim() !== "" ? search.tag.trim() : undefined;
  const item = typeof search.item === "string" && search.item.trim() !== "" ? search.item : undefined;
  return { kind, mine, tag, item };
}

export type ScanState = "pending" | "clean" | "infected" | "unscannable";

export interface WorkspaceItem {
  id: string;
  kind: "note" | "file";
  title: string;
  body?: string | null;
  assignee_id?: string | null;
  tags: string[];
  ticket_id?: string | null;
  created_by: string;
  updated_at: string;
  version: number;
  file?: { filename: string; size: number; content_type: string; scan: ScanState } | null;
}

export interface ItemForm {
  title: string;
  body: string;
  /** A person's id, or "" for nobody. */
  assignee: string;
  /** Comma separated. */
  tags: string;
}

export const maxTitle = 200;
export const maxBody = 20_000;
export const maxTags = 20;
export const maxTag = 50;
/** 25 MB: a larger file is refused before any request. */
export const maxUploadBytes = 26_214_400;

/** The text split at commas, trimmed, without empty pieces, duplicates removed keeping the first. */
export function parseTags(text: string): string[] {
  const seen = new Set<string>();
  for (const piece of text.split(",")) {
    const tag = piece.trim();
    if (tag !== "" && !seen.has(tag)) seen.add(tag);
  }
  return [...seen];
}

export function formOf(item: WorkspaceItem): ItemForm {
  return { title: item.title, body: item.body ?? "", assignee: item.assignee_id ?? "", tags: item.tags.join(", ") };
}

export interface ItemPatch {
  title?: string;
  body?: string;
  assignee_id?: string | null;
  tags?: string[];
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

/** Only the members that differ from the item; in a fixed order, so equal changes have equal JSON. */
export function itemPatch(item: WorkspaceItem, form: ItemForm): ItemPatch {
  const base = formOf(item);
  const patch: ItemPatch = {};
  if (form.title !== base.title) patch.title = form.title;
  if (form.body !== base.body) patch.body = form.body;
  if (form.assignee !== base.assignee) patch.assignee_id = form.assignee === "" ? null : form.assignee;
  const tags = parseTags(form.tags);
  if (!sameList(tags, item.tags)) patch.tags = tags;
  return patch;
}

/** Save is possible when something changed, the title is not blank and a note's text is not blank. */
export function maySave(item: WorkspaceItem, form: ItemForm): boolean {
  if (Object.keys(itemPatch(item, form)).length === 0) return false;
  if (form.title.trim() === "") return false;
  return item.kind !== "note" || form.body.trim() !== "";
}

/** Whether a form differs from its base at all (the unsaved-changes guard). */
export function formDirty(item: WorkspaceItem, form: ItemForm): boolean {
  const base = formOf(item);
  return form.title !== base.title || form.body !== base.body || form.assignee !== base.assignee || form.tags !== base.tags;
}

/** A file is uploaded only up to the limit, which it may reach exactly. */
export function fitsUpload(size: number): boolean {
  return size <= maxUploadBytes;
}

const errorKeys: Readonly<Record<string, TextKey>> = {
  file_pending: "items.error.pending",
  file_blocked: "items.error.blocked",
  file_too_large: "items.error.tooLarge",
  extension_not_allowed: "items.error.notAllowed",
  file_unavailable: "items.error.unavailable",
  version_conflict: "items.error.stale",
  forbidden: "items.error.forbidden",
  invalid_request: "items.error.invalid",
  not_found: "items.error.gone",
};

/** The text of a failed workspace request by its code; a 412 is a version conflict. */
export function itemErrorKey(code: string | undefined, status?: number): TextKey {
  if (status === 412) return "items.error.stale";
  return (code !== undefined ? errorKeys[code] : undefined) ?? "items.error.failed";
}

/** The list's query parameters. */
export function itemListParams(search: WorkspaceSearch, me: string): Record<string, string | number> {
  return {
    limit: 50,
    ...(search.kind ? { kind: search.kind } : {}),
    ...(search.mine ? { assignee: me } : {}),
    ...(search.tag ? { tag: search.tag } : {}),
  };
}
