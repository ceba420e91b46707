// Arbiscan availability and analyses, shared by the Arbiscan pages and the navigation.

import { useInfiniteQuery, useMutation, useQueryClient, type InfiniteData } from "@tanstack/react-query";
import { ApiError, getAiStatus, getLegalChecks, getLegalChecksByCheck, postLegalChecks } from "@/public";
import { useRights } from "./rights";

export type ArbiscanAvailability = "pending" | "allowed" | "denied";

export interface AiStatus {
  enabled?: boolean;
  available?: boolean;
  legal_check?: boolean;
}

/** One analysis; the list's entries also carry risk, law_country and order_numbers. */
export interface ArbiscanAnalysis {
  id: string;
  email: string;
  status: "running" | "ready" | "failed" | string;
  [member: string]: unknown;
}

export interface ArbiscanPage {
  items: ArbiscanAnalysis[];
  next_cursor?: string | null;
}

export interface ArbiscanFilter {
  q?: string;
  /** A chosen day, "YYYY-MM-DD". */
  from?: string;
  /** A chosen day, "YYYY-MM-DD" (the whole day is included). */
  until?: string;
  requested_by?: string;
  country?: string;
  risk?: string;
}

export interface ArbiscanStart {
  email: string;
  language: string;
  country?: string;
  deal_type?: string;
  comment?: string;
}

const pollEvery = 5_000;

/** Whether Arbiscan is open to the person: the right legal_check.use and AI with Arbiscan turned on. */
export function useArbiscanAvailability(role: string): ArbiscanAvailability {
  const held = useRights(role).holds("legal_check.use");
  const status = getAiStatus.useQuery<AiStatus>({ enabled: held, staleTime: 60_000 });
  if (!held) return "denied";
  if (status.isPending) return "pending";
  const answer = status.data;
  return answer?.enabled === true && answer.available === true && answer.legal_check === true ? "allowed" : "denied";
}

/** The local midnight of a "YYYY-MM-DD" day, `days` later, as an ISO time text; undefined for anything else. */
function localMidnight(day: string, days: number): string | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) return undefined;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]) + days);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

function present(value: string | undefined): value is string {
  return value !== undefined && value !== "";
}

/** The list's query parameters: set filters only, the days as local midnights (until: the day after). */
export function arbiscanListParams(filter: ArbiscanFilter): Record<string, string> {
  const params: Record<string, string> = {};
  if (present(filter.q)) params.q = filter.q;
  const from = present(filter.from) ? localMidnight(filter.from, 0) : undefined;
  if (from) params.from = from;
  const until = present(filter.until) ? localMidnight(filter.until, 1) : undefined;
  if (until) params.until = until;
  if (present(filter.requested_by)) params.requested_by = filter.requested_by;
  if (present(filter.country)) params.country = filter.country;
  if (present(filter.risk)) params.risk = filter.risk;
  return params;
}

function anyRunning(data: InfiniteData<ArbiscanPage> | undefined): boolean {
  return data?.pages.some((page) => page.items?.some((entry) => entry.status === "running")) ?? false;
}

/** The analyses, page by page; read again every 5 s while one of them runs. */
export function useArbiscanList(filter: ArbiscanFilter) {
  const params = arbiscanListParams(filter);
  return useInfiniteQuery({
    queryKey: ["/legal-checks", params, "pages"],
    queryFn: ({ pageParam, signal }) =>
      getLegalChecks.fetch<ArbiscanPage>(pageParam === undefined ? params : { ...params, cursor: pageParam }, { signal }),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.next_cursor ?? undefined,
    refetchInterval: (query) => (anyRunning(query.state.data) ? pollEvery : false),
  });
}

/** One analysis when an id is given; no retry; read again every 5 s while it runs. */
export function useArbiscanAnalysis(id: string | undefined) {
  return getLegalChecksByCheck.useQuery<ArbiscanAnalysis>(id, {
    retry: false,
    refetchInterval: (query) => (query.state.data?.status === "running" ? pollEvery : false),
  });
}

/** The body of a start: trimmed address and comment, country and deal type only when chosen. */
export function arbiscanStartBody(start: ArbiscanStart): Record<string, string> {
  const body: Record<string, string> = { email: start.email.trim(), language: start.language };
  if (present(start.country)) body.country = start.country;
  if (present(start.deal_type)) body.deal_type = start.deal_type;
  const comment = start.comment?.trim() ?? "";
  if (comment !== "") body.comment = comment;
  return body;
}

/** Starts an analysis; the screen shows a failure itself (`arbiscanErrorKey`). */
export function useStartArbiscan(onStarted: (analysis: ArbiscanAnalysis) => void) {
  const client = useQueryClient();
  return useMutation({
    mutationKey: postLegalChecks.mutationKey,
    mutationFn: (start: ArbiscanStart) => postLegalChecks.fetch<ArbiscanAnalysis>(arbiscanStartBody(start)),
    meta: { toastHandled: true },
    onSuccess: (analysis) => {
      client.setQueryData(getLegalChecksByCheck.queryKey(analysis.id), analysis);
      void client.invalidateQueries({ queryKey: ["/legal-checks"] });
      onStarted(analysis);
    },
  });
}

const errorKeys: Readonly<Record<string, string>> = {
  legal_check_running: "legalCheck.error.running",
  legal_check_disabled: "legalCheck.error.disabled",
  no_correspondence: "legalCheck.error.noLetters",
  ai_disabled: "ai.error.disabled",
  ai_unavailable: "ai.error.unavailable",
  forbidden: "legalCheck.error.forbidden",
};

/** The text key for a failed start. */
export function arbiscanErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    if (Object.hasOwn(errorKeys, error.code)) return errorKeys[error.code]!;
    if (error.status === 400) return "legalCheck.error.invalid";
  }
  return "legalCheck.error.failed";
}
