// The signatures' rules without React: record shapes, request bodies, preconditions, failure texts and
// the groups list of the editor.

import type { FlatGroup } from "@/inbox/data/groups";
import type { TextKey } from "@/i18n";
import { cleanComposerHtml, htmlToPlainText } from "@/editor/composer-html";
import { ApiError } from "@/public";

export interface SignatureGroup {
  group_id: string;
  default: boolean;
}

/** A company signature as the list answers it. */
export interface CompanySignature {
  id: string;
  version: number;
  name: string;
  body_html: string;
  body_text: string;
  ungrouped: boolean;
  fallback: boolean;
  groups: readonly SignatureGroup[];
  updated_at: string;
}

/** An own or a mailbox signature. */
export interface SingleSignature {
  version: number;
  body_html: string;
  body_text: string;
}

/** What the editor holds: the chosen groups map to their default flag, in the order they were ticked. */
export interface SignatureDraft {
  name: string;
  html: string;
  ungrouped: boolean;
  fallback: boolean;
  groups: ReadonlyMap<string, boolean>;
}

/** The body of a create or replace: the keys in one fixed order. */
export interface SignatureBody {
  name: string;
  body_html: string;
  body_text: string;
  ungrouped: boolean;
  fallback: boolean;
  groups: SignatureGroup[];
}

/** The longest name, in code points. */
export const nameMax = 100;
/** The longest search text, in code points. */
export const searchMax = 100;
/** How far each level of the groups tree is indented, in pixels. */
export const groupIndent = 16;

/** The placeholders a signature may hold, in the order they are offered. */
export const signatureVariables = ["agent.name", "agent.email", "mailbox.address", "group.name", "ticket.number"] as const;

/** The variables as offered to the reader: each in double braces, joined by ", ". */
export function variablesList(): string {
  return signatureVariables.map((name) => `{{${name}}}`).join(", ");
}

/** The text cut to at most `max` code points (a pair of UTF-16 units counts once). */
export function limitCodePoints(text: string, max: number): string {
  const points = Array.from(text);
  return points.length <= max ? text : points.slice(0, max).join("");
}

/** The cleaned HTML and the plain text derived from it. */
export function signatureTexts(html: string): { body_html: string; body_text: string } {
  const body_html = cleanComposerHtml(html);
  return { body_html, body_text: htmlToPlainText(body_html) };
}

/** The body of a create or replace built from the editor's state. */
export function signatureBody(draft: SignatureDraft): SignatureBody {
  return {
    name: draft.name.trim(),
    ...signatureTexts(draft.html),
    ungrouped: draft.ungrouped,
    fallback: draft.fallback,
    groups: Array.from(draft.groups, ([group_id, isDefault]) => ({ group_id, default: isDefault })),
  };
}

/** Whether the editor's state may be saved: a name and some text once the HTML is cleaned. */
export function draftSavable(draft: SignatureDraft): boolean {
  return draft.name.trim() !== "" && signatureTexts(draft.html).body_text !== "";
}

/**
 * The copy of a signature: its text, `ungrouped` and groups under the given name, but never the
 * fallback and no group's default, so that the copy takes nothing from the original.
 */
export function duplicateBody(signature: CompanySignature, name: string): SignatureBody {
  return {
    name,
    body_html: signature.body_html,
    body_text: signature.body_text,
    ungrouped: signature.ungrouped,
    fallback: false,
    groups: signature.groups.map((group) => ({ group_id: group.group_id, default: false })),
  };
}

/**
 * What the editor starts with: the signature's own values, or, for a new one, empty; a new signature
 * made while the company has none at all starts as the one for tickets without a group and the fallback.
 * `companyHasSignatures` comes from the whole list, never from a searched one.
 */
export function startDraft(signature: CompanySignature | null, companyHasSignatures: boolean): SignatureDraft {
  if (signature) {
    return {
      name: signature.name,
      html: signature.body_html,
      ungrouped: signature.ungrouped,
      fallback: signature.fallback,
      groups: new Map(signature.groups.map((group) => [group.group_id, group.default])),
    };
  }
  const first = !companyHasSignatures;
  return { name: "", html: "", ungrouped: first, fallback: first, groups: new Map() };
}

export type EditorMode = { kind: "none" } | { kind: "new" } | { kind: "edit"; id: string };

/** What the right column shows without an editor: the first-signature card, or the hint to pick one. */
export function idleView(mode: EditorMode, companyHasSignatures: boolean): "first" | "pick" | null {
  if (mode.kind !== "none") return null;
  return companyHasSignatures ? "pick" : "first";
}

/** The precondition of a single-signature write: If-Match with the version when one exists, else If-None-Match "*". */
export function singlePrecondition(existing: SingleSignature | null): Record<string, string> {
  return existing ? { "If-Match": `"${existing.version}"` } : { "If-None-Match": "*" };
}

/** The text of a failed create or replace of a company signature. */
export function signatureErrorKey(error: unknown): TextKey {
  if (error instanceof ApiError) {
    if (error.status === 400) return "signatures.error.invalid";
    if (error.status === 409) return "signatures.error.nameTaken";
    if (error.status === 412) return "signatures.error.stale";
    if (error.status === 422) return "signatures.error.tooMany";
  }
  return "signatures.error.failed";
}

/** The text of a failed save or delete of an own or a mailbox signature. */
export function singleSignatureErrorKey(error: unknown): TextKey {
  if (error instanceof ApiError) {
    if (error.status === 412) return "signature.error.stale";
    if (error.status === 400) return "signature.error.invalid";
  }
  return "signature.error.failed";
}

export interface GroupRow {
  id: string;
  name: string;
  /** The indentation in pixels: the tree's level, or none while searching. */
  indent: number;
}

/** The groups shown for a search: lower-case containment of the name; the tree's indentation only without a search. */
export function groupRows(groups: readonly FlatGroup[], search: string): GroupRow[] {
  const needle = search.trim().toLowerCase();
  return groups
    .filter(({ group }) => needle === "" || group.name.toLowerCase().includes(needle))
    .map(({ group, depth }) => ({ id: group.id, name: group.name, indent: needle === "" ? depth * groupIndent : 0 }));
}

/** The groups with one ticked (added as not the default) or unticked (removed with its default). */
export function toggleGroup(groups: ReadonlyMap<string, boolean>, id: string, chosen: boolean): Map<string, boolean> {
  const next = new Map(groups);
  if (chosen) {
    if (!next.has(id)) next.set(id, false);
  } else next.delete(id);
  return next;
}

/** The groups with the default flag of one chosen group set; a group not chosen stays out. */
export function setGroupDefault(groups: ReadonlyMap<string, boolean>, id: string, isDefault: boolean): Map<string, boolean> {
  const next = new Map(groups);
  if (next.has(id)) next.set(id, isDefault);
  return next;
}

/** The list query's parameters: `q` only when the trimmed search is not empty. */
export function listParams(search: string): { q: string } | undefined {
  const q = search.trim();
  return q === "" ? undefined : { q };
}

/** Whether a query key belongs to the signature list (any search). */
export function isSignatureListKey(key: readonly unknown[]): boolean {
  return key[0] === "/signatures";
}
