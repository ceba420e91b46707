// Edits of the cached ticket lists that the bulk and single-ticket actions share.

import type { InfiniteData, QueryClient, QueryKey } from "@tanstack/react-query";
import { getTickets, getTicketsByTicket, getTicketTags } from "@/public";
import type { TicketPage, TicketSummary } from "../list/queries";

/** "trash": the trash lists; "inbox": every other list. */
export type ListKind = "trash" | "inbox";

const ticketsKey: QueryKey = getTickets.queryKey();

type ListData = InfiniteData<TicketPage> | TicketPage;

function paramsOf(key: QueryKey): Record<string, unknown> {
  const params = key[1];
  return params !== null && typeof params === "object" ? (params as Record<string, unknown>) : {};
}

function isTrashList(key: QueryKey): boolean {
  return paramsOf(key).trash === true;
}

function isPaged(data: ListData): data is InfiniteData<TicketPage> {
  return Array.isArray((data as InfiniteData<TicketPage>).pages);
}

/** The data with the items that the test rejects left out; the same object when none is. */
export function withoutItems(data: unknown, drop: (item: TicketSummary) => boolean): unknown {
  if (data === null || typeof data !== "object") return data;
  const list = data as ListData;
  if (isPaged(list)) {
    let changed = false;
    const pages = list.pages.map((page) => {
      if (!Array.isArray(page?.items)) return page;
      const items = page.items.filter((item) => !drop(item));
      if (items.length === page.items.length) return page;
      changed = true;
      return { ...page, items };
    });
    return changed ? { ...list, pages } : data;
  }
  if (!Array.isArray(list.items)) return data;
  const items = list.items.filter((item) => !drop(item));
  return items.length === list.items.length ? data : { ...list, items };
}

/** Every cached list under the key of GET /tickets, matched by the key's first element. */
function listQueries(client: QueryClient) {
  return client.getQueryCache().findAll({ queryKey: ticketsKey });
}

/** Removes the tickets from every cached list of the kind (each page of a paged list, or a single answer). */
export function dropFromLists(client: QueryClient, ids: string | Iterable<string>, kind: ListKind): void {
  const gone = new Set(typeof ids === "string" ? [ids] : ids);
  if (gone.size === 0) return;
  for (const query of listQueries(client)) {
    if (isTrashList(query.queryKey) !== (kind === "trash")) continue;
    const before = query.state.data;
    const after = withoutItems(before, (item) => gone.has(item.id));
    if (after !== before) client.setQueryData(query.queryKey, after);
  }
}

/** Removes the tickets from the pages of one list (by its exact key). */
export function dropFromList(client: QueryClient, key: QueryKey, ids: Iterable<string>): void {
  const gone = new Set(ids);
  if (gone.size === 0) return;
  const before = client.getQueryData(key);
  const after = withoutItems(before, (item) => gone.has(item.id));
  if (after !== before) client.setQueryData(key, after);
}

/** Marks the lists and the ticket stale. */
export function refreshTicket(client: QueryClient, id: string): void {
  void client.invalidateQueries({ queryKey: ticketsKey });
  void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(id) });
}

export function dropAndRefresh(client: QueryClient, id: string, kind: ListKind): void {
  dropFromLists(client, id, kind);
  refreshTicket(client, id);
}

/** Marks the lists, every named ticket and, when asked, the tag list stale. */
export function refreshTickets(client: QueryClient, ids: Iterable<string>, tags = false): void {
  void client.invalidateQueries({ queryKey: ticketsKey });
  for (const id of ids) void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(id) });
  if (tags) void client.invalidateQueries({ queryKey: getTicketTags.queryKey() });
}

/** Sets unread on the ticket in every cached paged list at once. */
export function setUnreadInLists(client: QueryClient, id: string, unread: boolean): void {
  for (const query of listQueries(client)) {
    const data = query.state.data as ListData | undefined;
    if (!data || !isPaged(data)) continue;
    let changed = false;
    const pages = data.pages.map((page) => {
      if (!Array.isArray(page?.items) || !page.items.some((item) => item.id === id && item.unread !== unread)) return page;
      changed = true;
      return { ...page, items: page.items.map((item) => (item.id === id ? { ...item, unread } : item)) };
    });
    if (changed) client.setQueryData(query.queryKey, { ...data, pages });
  }
}
