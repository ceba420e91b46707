// Saved searches: the stored query of an inbox state and the state of a stored query.

import { ticketListParams } from "../list/params";
import { sortOrders, validateInboxSearch, type InboxState } from "../state";

export type SavedQuery = Record<string, unknown>;

export interface SavedSearch {
  id: string;
  version: number;
  name: string;
  owner_id: string;
  is_shared: boolean;
  query: SavedQuery;
}

const listOnly: ReadonlySet<string> = new Set(["ticket", "done", "status", "saved"]);

/**
 * The query a saved search stores for a state: the state without the open
 * ticket, done, status and saved, plus the status and stage that the list
 * would send for it.
 */
export function savedQueryOf(state: InboxState): SavedQuery {
  const query: SavedQuery = {};
  const filters: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(state)) {
    if (listOnly.has(name) || value === undefined) continue;
    query[name] = value;
    if (name !== "view" && name !== "trash") filters[name] = value;
  }
  const params = ticketListParams(state.view, state.status, filters, state.trash === true, state.done === true);
  if (params.status !== undefined) query.status = params.status;
  if (params.stage !== undefined) query.stage = params.stage;
  return query;
}

const notCopied: ReadonlySet<string> = new Set(["view", "direction", "order", "stage", "status"]);

/** The inbox state a stored query stands for (not yet validated). */
export function stateOfSavedQuery(query: SavedQuery): Record<string, unknown> {
  const state: Record<string, unknown> = { view: query.view ?? "all" };
  for (const [name, value] of Object.entries(query)) {
    if (!notCopied.has(name) && value !== null && value !== undefined) state[name] = value;
  }
  const status = query.status;
  const hasStatus = status !== undefined && status !== null && status !== "";
  if (hasStatus) state.status = status;
  else if (query.stage === undefined || query.stage === null) state.status = "any";
  if (query.stage === "done" && !hasStatus) state.done = true;
  if (query.direction === "in" || query.direction === "out") state.direction = query.direction;
  if ((sortOrders as readonly unknown[]).includes(query.order)) state.order = query.order;
  return state;
}

/** Opening a saved search: its query's state, marked with its id, through the route's own validation. */
export function openedSavedSearch(search: Pick<SavedSearch, "id" | "query">): InboxState {
  return validateInboxSearch({ ...stateOfSavedQuery(search.query ?? {}), saved: search.id });
}

/** The JSON of the entries sorted by key. */
export function canonicalQuery(query: SavedQuery): string {
  return JSON.stringify(Object.fromEntries(Object.entries(query).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))));
}

/** Whether the state still is the saved search's own (any narrowing ends it). */
export function isSavedSearchInEffect(state: InboxState, query: SavedQuery): boolean {
  const own = openedSavedSearch({ id: state.saved ?? "", query });
  return canonicalQuery(savedQueryOf(state)) === canonicalQuery(savedQueryOf(own));
}
