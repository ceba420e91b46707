// The list's server state: the paged ticket list and its counts.

import { keepPreviousData, useInfiniteQuery, useQuery, useQueryClient, type InfiniteData, type QueryKey } from "@tanstack/react-query";
import { useEffect, useMemo, useRef } from "react";
import { getTickets, getTicketsCounts } from "@/public";
import { hasTextSearch } from "../state";
import type { ListParams } from "./params";

export const pageSize = 50;

export interface TicketSummary {
  id: string;
  number: number;
  version?: number;
  subject: string | null;
  status: string;
  priority: string;
  unread: boolean;
  assignee_id: string | null;
  group_id: string | null;
  updated_at: string | null;
  sla_due_at: string | null;
  last_from: string | null;
  last_from_name: string | null;
  has_attachments: boolean;
  attachments_bytes: number;
  newsletter: string | null;
  imported: boolean;
  trash?: { deleted_by: string | null; purge_at: string } | null;
}

export interface TicketPage {
  items: TicketSummary[];
  next_cursor: string | null;
}

export interface CountsAnswer {
  total: number;
  unsorted: number;
  groups: Array<{ id: string; count: number }>;
}

export interface TicketCounts {
  total: number;
  unsorted: number;
  byGroup: ReadonlyMap<string, number>;
}

/** The key of a paged ticket list: ["/tickets", params, "pages"]. */
export function ticketPagesKey(params: ListParams): QueryKey {
  return [...getTickets.queryKey(params), "pages"];
}

/** The paged list; while a new key loads the previous list stays as placeholder. Nothing is asked while not enabled. */
export function useTicketPages(params: ListParams, enabled = true) {
  return useInfiniteQuery({
    queryKey: ticketPagesKey(params),
    enabled,
    queryFn: ({ pageParam, signal }) =>
      getTickets.fetch<TicketPage>({ ...params, limit: pageSize, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (last: TicketPage) => last.next_cursor ?? undefined,
    placeholderData: keepPreviousData,
  });
}

/** The rows of the loaded pages in order. */
export function rowsOf(data: InfiniteData<TicketPage> | undefined): TicketSummary[] {
  return data ? data.pages.flatMap((page) => page.items ?? []) : [];
}

/** Counts parameters: the list's less q, subject and order; none when counts are not asked. */
export function countParams(params: ListParams): ListParams | null {
  if (hasTextSearch({ q: params.q, subject: params.subject })) return null;
  const contact = params.contact;
  if (typeof contact === "string" && contact.trim() !== "" && !contact.includes("@")) return null;
  const rest: ListParams = { ...params };
  delete rest.q;
  delete rest.subject;
  delete rest.order;
  return rest;
}

/** How long after a ticket list's success the counts are asked again. */
export const countsDelay = 1_000;

/**
 * GET /tickets/counts for the list (cached 30 s, previous answer kept while a
 * new one loads), asked again 1 s after any ticket list (a key whose first
 * element is "/tickets") loads successfully; a newer success restarts the wait.
 */
export function useTicketCounts(params: ListParams, allowed = true): TicketCounts | undefined {
  const client = useQueryClient();
  const asked = allowed ? countParams(params) : null;
  const countsKey = getTicketsCounts.queryKey(asked ?? {});
  const query = useQuery({
    queryKey: countsKey,
    queryFn: ({ signal }) => getTicketsCounts.fetch<CountsAnswer>(asked ?? {}, { signal }),
    enabled: asked !== null,
    staleTime: 30_000,
    placeholderData: keepPreviousData,
  });
  const { refetch } = query;
  const enabled = asked !== null;
  const shownKey = useRef(countsKey);
  useEffect(() => {
    shownKey.current = countsKey;
  });

  useEffect(() => {
    if (!enabled) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unsubscribe = client.getQueryCache().subscribe((event) => {
      if (event.type !== "updated" || event.action.type !== "success" || event.action.manual) return;
      if (event.query.queryKey[0] !== "/tickets") return;
      if (timer !== undefined) clearTimeout(timer);
      const due = Date.now() + countsDelay;
      timer = setTimeout(() => {
        timer = undefined;
        // The page and its list read the same counts: when another reader's wait for the same
        // success has already asked, this one joins that request or leaves the fresh answer be.
        if ((client.getQueryState(shownKey.current)?.dataUpdatedAt ?? 0) >= due) return;
        void refetch({ cancelRefetch: false });
      }, countsDelay);
    });
    return () => {
      unsubscribe();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [client, enabled, refetch]);

  const data = enabled ? query.data : undefined;
  return useMemo(() => {
    if (!data) return undefined;
    const groups = Array.isArray(data.groups) ? data.groups : [];
    return { total: data.total, unsorted: data.unsorted, byGroup: new Map(groups.map((entry) => [entry.id, entry.count])) };
  }, [data]);
}
