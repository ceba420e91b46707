// The inbox's whole state lives in the address's search parameters; this is
// their validated form.

export const inboxViews = ["mine", "unassigned", "all"] as const;
export type InboxView = (typeof inboxViews)[number];

export const ticketStatuses = ["new", "open", "pending", "resolved", "closed"] as const;
export type TicketStatus = (typeof ticketStatuses)[number];
export type StatusChoice = "any" | TicketStatus;

export const sortOrders = ["updated", "relevance", "due", "sender", "subject"] as const;
export type SortOrder = (typeof sortOrders)[number];

export const textParams = [
  "group", "groups", "filter", "saved", "q", "subject", "contact", "assignee", "tag", "mailbox", "from", "until",
] as const;
export type TextParam = (typeof textParams)[number];

/** The search filters of a list (everything the search box and the groups tree set). */
export const searchFilterParams = [
  "group", "groups", "q", "subject", "contact", "assignee", "tag", "mailbox", "from", "until", "order", "direction",
  "has_attachments", "overdue",
] as const;

export interface InboxState {
  view: InboxView;
  status?: StatusChoice;
  group?: string;
  groups?: string;
  filter?: string;
  saved?: string;
  q?: string;
  subject?: string;
  contact?: string;
  assignee?: string;
  tag?: string;
  mailbox?: string;
  from?: string;
  until?: string;
  order?: SortOrder;
  direction?: "in" | "out";
  has_attachments?: boolean;
  overdue?: boolean;
  ticket?: string;
  trash?: true;
  newsletters?: true;
  sent?: true;
  done?: true;
}

/** Orders a trash list may have (besides none). */
export function isTrashOrder(order: string | undefined): boolean {
  return order === undefined || order === "updated" || order === "relevance";
}

/**
 * Whether an id from the address can name a record: any text not blank after
 * trimming, except the dot segments "." and "..", which no encoding keeps a
 * path segment of their own.
 */
export function isUsableId(value: string): boolean {
  const id = value.trim();
  return id !== "" && id !== "." && id !== "..";
}

function textOf(value: unknown): string | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : undefined;
  if (typeof value !== "string") return undefined;
  return value.trim() === "" ? undefined : value;
}

function isFlag(value: unknown): boolean {
  return value === true || value === 1 || value === "1" || value === '"1"';
}

const idParams: ReadonlySet<string> = new Set(["group", "filter", "saved"]);

function checkedText(name: TextParam, value: unknown): string | undefined {
  const text = textOf(value);
  if (text === undefined) return undefined;
  if (idParams.has(name)) return isUsableId(text) ? text.trim() : undefined;
  if (name === "groups") {
    const ids = text.split(",").map((id) => id.trim()).filter((id) => id !== "");
    return ids.length > 0 && ids.every(isUsableId) ? ids.join(",") : undefined;
  }
  return text;
}

function oneOf<T extends string>(list: readonly T[], value: unknown): T | undefined {
  return (list as readonly unknown[]).includes(value) ? (value as T) : undefined;
}

/** Every member of the inbox state, in the validated state's order. */
export const inboxStateKeys = [
  "view", "status", ...textParams, "order", "direction", "has_attachments", "overdue", "ticket", "trash", "newsletters",
  "sent", "done",
] as const satisfies ReadonlyArray<keyof InboxState>;

/**
 * The inbox state from raw search parameters: unknown views become "all",
 * everything invalid is dropped, ids must be usable path segments, and the
 * members come out in one fixed order. Every member is present, undefined
 * when dropped: the router lays the validated search over the raw one, so a
 * member left out would keep its unchecked value from the address.
 */
export function validateInboxSearch(search: Record<string, unknown>): InboxState {
  const state = Object.fromEntries(inboxStateKeys.map((key) => [key, undefined])) as unknown as InboxState;
  state.view = oneOf(inboxViews, search.view) ?? "all";
  const status = oneOf<StatusChoice>(["any", ...ticketStatuses], search.status);
  if (status) state.status = status;
  for (const name of textParams) {
    const text = checkedText(name, search[name]);
    if (text !== undefined) state[name] = text;
  }
  const trash = isFlag(search.trash);
  const order = oneOf(sortOrders, search.order);
  if (order && (!trash || isTrashOrder(order))) state.order = order;
  const direction = oneOf(["in", "out"] as const, search.direction);
  if (direction) state.direction = direction;
  if (typeof search.has_attachments === "boolean") state.has_attachments = search.has_attachments;
  if (typeof search.overdue === "boolean") state.overdue = search.overdue;
  if (typeof search.ticket === "string" && isUsableId(search.ticket)) state.ticket = search.ticket;
  if (trash) state.trash = true;
  else {
    if (isFlag(search.newsletters)) state.newsletters = true;
    else if (isFlag(search.sent)) state.sent = true;
    if (!state.newsletters && !state.sent && isFlag(search.done)) state.done = true;
  }
  return state;
}

/** The search filters that the search box sets (besides the groups). */
export type SearchFilters = Partial<Pick<InboxState, Exclude<(typeof searchFilterParams)[number], "group" | "groups"> | "saved" | "newsletters" | "sent">>;

function kept(state: InboxState, names: ReadonlyArray<keyof InboxState>): InboxState {
  const next: InboxState = { view: state.view };
  for (const name of names) if (state[name] !== undefined) (next as unknown as Record<string, unknown>)[name] = state[name];
  return next;
}

/** A new search: view, status, trash, done, filter and groups stay; the search filters are replaced; the open ticket closes. */
export function withSearchFilters(state: InboxState, filters: SearchFilters): InboxState {
  return { ...kept(state, ["status", "group", "groups", "filter", "trash", "done"]), ...filters };
}

/** The search filters together with the groups, as the search box sets them. */
export type BoxSearch = SearchFilters & Partial<Pick<InboxState, "group" | "groups">>;

/**
 * A new search from the search box: view, status, trash, done and filter stay; the box's filters,
 * groups included (its group facet and chips choose them), replace the rest; the open ticket closes.
 */
export function withBoxSearch(state: InboxState, search: BoxSearch): InboxState {
  const next = kept(state, ["status", "filter", "trash", "done"]);
  for (const [name, value] of Object.entries(search)) if (value !== undefined) (next as unknown as Record<string, unknown>)[name] = value;
  return next;
}

/**
 * A new groups selection ("none", group ids joined by commas, or nothing):
 * view, status, trash, done, filter and the newsletters or sent flag stay; the
 * search filters and the open ticket go.
 */
export function withGroupsSelection(state: InboxState, selection: string | undefined): InboxState {
  const next = kept(state, ["status", "filter", "trash", "newsletters", "sent", "done"]);
  if (selection === "none") next.group = "none";
  else if (selection) next.groups = selection;
  return next;
}

/** The state without the open ticket. */
export function withoutTicket(state: InboxState): InboxState {
  const next: InboxState = { ...state };
  delete next.ticket;
  return next;
}

/** Whether the state carries a text search (q, subject or contact not blank). */
export function hasTextSearch(values: { q?: unknown; subject?: unknown; contact?: unknown }): boolean {
  const filled = (value: unknown) => typeof value === "string" && value.trim() !== "";
  return filled(values.q) || filled(values.subject) || filled(values.contact);
}
