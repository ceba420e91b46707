// The reader's rules that need no screen: thread weaving and gap lines, the read-only rule,
// the keyboard table, status transitions, assignee options, tag rules, ERP links and the
// mention trigger.

import type { TFunction } from "i18next";
import { formatSlaDuration } from "@/inbox/list/format";
import { isReplyShortcut, isResolveShortcut, isTrashShortcut, isUnreadShortcut, isApplePlatform, type ShortcutEvent } from "@/ui";

export interface ThreadMessage {
  id: string;
  direction: "in" | "out";
  sent_at?: string | null;
}

export interface ThreadNote {
  id: string;
  created_at: string;
}

export type ThreadEntry<M, N> = { kind: "message"; message: M } | { kind: "note"; note: N };

function timeOf(text: string | null | undefined): number | undefined {
  if (!text) return undefined;
  const value = Date.parse(text);
  return Number.isNaN(value) ? undefined : value;
}

/**
 * Messages in server order with the notes woven in: every note created before a message's
 * time goes before it; a message without a time takes none; notes left over follow the last one.
 */
export function weaveThread<M extends ThreadMessage, N extends ThreadNote>(messages: readonly M[], notes: readonly N[]): ThreadEntry<M, N>[] {
  const sorted = [...notes].sort((a, b) => {
    const at = timeOf(a.created_at) ?? 0;
    const bt = timeOf(b.created_at) ?? 0;
    if (at !== bt) return at - bt;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
  const out: ThreadEntry<M, N>[] = [];
  let next = 0;
  for (const message of messages) {
    const sent = timeOf(message.sent_at);
    if (sent !== undefined) {
      while (next < sorted.length && (timeOf(sorted[next]!.created_at) ?? 0) < sent) out.push({ kind: "note", note: sorted[next++]! });
    }
    out.push({ kind: "message", message });
  }
  while (next < sorted.length) out.push({ kind: "note", note: sorted[next++]! });
  return out;
}

export type GapKind = "same" | "reply" | "customer";

export interface Gap {
  kind: GapKind;
  minutes?: number;
}

/** The gap between two consecutive messages. */
export function gapBetween(before: ThreadMessage, after: ThreadMessage): Gap {
  const kind: GapKind = before.direction === after.direction ? "same" : after.direction === "out" ? "reply" : "customer";
  const a = timeOf(before.sent_at);
  const b = timeOf(after.sent_at);
  if (a === undefined || b === undefined) return { kind };
  return { kind, minutes: Math.max(0, Math.floor((b - a) / 60_000)) };
}

/** The gap line's text; undefined when there is none to show. */
export function gapText(gap: Gap, t: TFunction, language: string): string | undefined {
  if (gap.minutes === undefined) return undefined;
  if (gap.minutes < 1) return t(`thread.gap.instant.${gap.kind}`);
  const minutes = gap.minutes >= 1440 ? Math.floor(gap.minutes / 60) * 60 : gap.minutes;
  return t(`thread.gap.${gap.kind}`, { time: formatSlaDuration(minutes, language) });
}

export interface CardTicket {
  trash?: unknown;
}

/** A ticket in the trash, or one the user may not answer, is only read. */
export function isReadOnly(ticket: CardTicket, permissions: readonly string[]): boolean {
  return Boolean(ticket.trash) || !permissions.includes("reply");
}

// ---------------------------------------------------------------------------
// Keyboard

export type ReaderCommand = "reply" | "resolve" | "unread" | "trash";

export interface KeyTarget {
  /** Tag name in upper case ("INPUT", "TEXTAREA", "SELECT", "DIV"…). */
  tag: string;
  editable: boolean;
  role?: string | null;
  /** Inside the reply composer. */
  inComposer: boolean;
}

export interface ReaderKeyState {
  writable: boolean;
  status: string;
  inTrash: boolean;
  pending: boolean;
  /** A menu or a dialog is open. */
  layerOpen: boolean;
}

export interface KeyEventLike extends ShortcutEvent {
  readonly key?: string;
}

function isDeleteKey(event: KeyEventLike, platform: string): boolean {
  const plain = !event.altKey && !event.shiftKey && !event.repeat;
  if (isApplePlatform(platform)) return plain && event.metaKey && !event.ctrlKey && (event.code === "Delete" || event.code === "Backspace");
  return plain && !event.metaKey && !event.ctrlKey && event.code === "Delete";
}

/** The reader's command for a key press, or undefined when the key is not the reader's here. */
export function readerCommandOf(event: KeyEventLike, target: KeyTarget, state: ReaderKeyState, platform: string): ReaderCommand | undefined {
  const field = target.tag === "INPUT" || target.tag === "TEXTAREA" || target.tag === "SELECT" || target.editable;
  // Silent while a menu or a dialog is open, for every shortcut: Delete in a dialog never trashes.
  if (state.layerOpen) return undefined;
  if (isDeleteKey(event, platform) || isTrashShortcut(event, platform)) {
    if (field || target.role === "textbox" || target.inComposer) return undefined;
    return state.writable && !state.inTrash ? "trash" : undefined;
  }
  if (field) return undefined;
  if (isReplyShortcut(event, platform)) return state.writable ? "reply" : undefined;
  if (isResolveShortcut(event, platform)) {
    return state.writable && state.status !== "resolved" && state.status !== "closed" && !state.pending ? "resolve" : undefined;
  }
  if (isUnreadShortcut(event)) return "unread";
  return undefined;
}

// ---------------------------------------------------------------------------
// Details

export const STATUSES = ["new", "open", "pending", "resolved", "closed"] as const;
export const PRIORITIES = ["low", "normal", "high", "urgent"] as const;

const NEXT: Record<string, readonly string[]> = {
  new: ["open", "pending", "resolved", "closed"],
  open: ["pending", "resolved", "closed"],
  pending: ["open", "resolved", "closed"],
  resolved: ["open", "closed"],
  closed: ["open"],
};

/** The current status followed by the ones it may move to. */
export function statusChoices(status: string): string[] {
  return [status, ...(NEXT[status] ?? [])];
}

export interface AssigneeUser {
  id: string;
  name: string;
  role: string;
}

export interface AssigneeOption {
  value: string;
  label: string;
}

export const UNASSIGNED = "__unassigned";

/** "unassigned", every user but auditors (an assigned auditor stays), the user's own entry marked, the current one added when unknown. */
export function assigneeOptions(users: readonly AssigneeUser[], me: string, current: string | null | undefined, t: TFunction): AssigneeOption[] {
  const options: AssigneeOption[] = [{ value: UNASSIGNED, label: t("ticket.assignee.none") }];
  for (const user of users) {
    if (user.role === "auditor" && user.id !== current) continue;
    options.push({ value: user.id, label: user.id === me ? t("ticket.assignee.meNamed", { name: user.name }) : user.name });
  }
  if (current && !users.some((user) => user.id === current)) options.push({ value: current, label: t("ticket.assignee.other") });
  return options;
}

export const TAG_LIMIT = 20;
export const TAG_LENGTH = 50;

/** The tags after adding `text`, or undefined when nothing is to be sent. */
export function withTag(tags: readonly string[], text: string): string[] | undefined {
  const tag = text.trim();
  if (tag === "" || tags.length >= TAG_LIMIT || Array.from(tag).length > TAG_LENGTH || tags.includes(tag)) return undefined;
  return [...tags, tag];
}

// ---------------------------------------------------------------------------
// ERP links

/** The ERP's web host: its order and buyer pages live here. */
export const ERP_ORIGIN = "https://www.afterbuy.de";

export function erpOrderLink(orderId: string | number): string {
  const url = new URL("/afterbuy/auktionsliste.aspx", ERP_ORIGIN);
  url.search = new URLSearchParams([
    ["art", "edit"],
    ["id", String(orderId)],
    ["rsposition", "0"],
    ["ref", "/afterbuy/auktionsliste.aspx"],
  ]).toString();
  return url.toString();
}

export function erpBuyerLink(buyerId: string | number): string {
  const url = new URL("/afterbuy/kaeufer.aspx", ERP_ORIGIN);
  url.search = new URLSearchParams([
    ["id", String(buyerId)],
    ["art", "edit"],
  ]).toString();
  return url.toString();
}

/** The calendar date before any "T", or undefined when it is no valid year-month-day. */
export function erpOrderDate(text: string | null | undefined): Date | undefined {
  if (!text) return undefined;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.split("T")[0]!);
  if (!m) return undefined;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return undefined;
  return date;
}

// ---------------------------------------------------------------------------
// Mentions

export interface MentionTrigger {
  /** Position of the "@". */
  at: number;
  query: string;
}

export const MENTION_QUERY_LIMIT = 60;

/** The mention being typed before the caret, if any. */
export function mentionTrigger(text: string, caret: number): MentionTrigger | undefined {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf("@");
  if (at < 0) return undefined;
  if (at > 0 && !/\s/u.test(before[at - 1]!)) return undefined;
  const query = before.slice(at + 1);
  if (query.includes("\n") || query.length > MENTION_QUERY_LIMIT) return undefined;
  return { at, query };
}

/** The text with the mention put in, and the caret behind it. */
export function insertMention(text: string, caret: number, trigger: MentionTrigger, name: string): { text: string; caret: number } {
  const after = text.slice(caret);
  const spaced = /^\s/u.test(after);
  const inserted = `@${name}${spaced ? "" : " "}`;
  const out = text.slice(0, trigger.at) + inserted + after;
  return { text: out, caret: trigger.at + name.length + 2 };
}

export interface MentionUser {
  id: string;
  name: string;
  email: string;
}

/** Up to six readers whose name or address holds the query. */
export function mentionCandidates<U extends MentionUser>(users: readonly U[], query: string): U[] {
  const q = query.trim().toLowerCase();
  return users.filter((user) => user.name.toLowerCase().includes(q) || user.email.toLowerCase().includes(q)).slice(0, 6);
}

/** The ids of picked colleagues whose mention is still in the text. */
export function mentionsIn(text: string, picked: ReadonlyMap<string, string>): string[] {
  return [...picked].filter(([, name]) => text.includes(`@${name}`)).map(([id]) => id);
}
