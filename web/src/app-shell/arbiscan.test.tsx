import type { QueryClient } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { ApiError } from "@/public";
import { setUpAppTests } from "@/test/app";
import { Providers } from "@/test/render";
import { serve } from "@/test/server";
import {
  arbiscanErrorKey,
  arbiscanListParams,
  arbiscanStartBody,
  useArbiscanAvailability,
  useArbiscanList,
  useStartArbiscan,
} from "./arbiscan";
import { toast } from "./toast";

let client: QueryClient;
const wrapper = ({ children }: { children: ReactNode }) => (
  <Providers client={client} strict={false}>
    {children}
  </Providers>
);

setUpAppTests((fresh) => (client = fresh));

describe("arbiscanListParams (local time Europe/Berlin)", () => {
  it.each([
    { name: "an ordinary day", filter: { from: "2026-06-10", until: "2026-06-10" }, params: { from: "2026-06-09T22:00:00.000Z", until: "2026-06-10T22:00:00.000Z" } },
    { name: "the spring switch (a 23-hour day)", filter: { from: "2026-03-29", until: "2026-03-29" }, params: { from: "2026-03-28T23:00:00.000Z", until: "2026-03-29T22:00:00.000Z" } },
    { name: "the autumn switch (a 25-hour day)", filter: { from: "2026-10-25", until: "2026-10-25" }, params: { from: "2026-10-24T22:00:00.000Z", until: "2026-10-25T23:00:00.000Z" } },
    { name: "the year's last day", filter: { until: "2026-12-31" }, params: { until: "2026-12-31T23:00:00.000Z" } },
    { name: "the other filters when set", filter: { q: "anna", requested_by: "u1", country: "DE", risk: "high" }, params: { q: "anna", requested_by: "u1", country: "DE", risk: "high" } },
    { name: "nothing for empty or malformed values", filter: { q: "", from: "10.06.2026", until: "", country: "", risk: undefined }, params: {} },
  ])("$name", ({ filter, params }) => {
    expect(arbiscanListParams(filter)).toEqual(params);
  });
});

describe("arbiscanStartBody", () => {
  it.each([
    { start: { email: "  a@b.test ", language: "de", comment: "  " }, body: { email: "a@b.test", language: "de" } },
    {
      start: { email: "a@b.test", language: "en", country: "AT", deal_type: "b2b", comment: " late delivery " },
      body: { email: "a@b.test", language: "en", country: "AT", deal_type: "b2b", comment: "late delivery" },
    },
    { start: { email: "a@b.test", language: "ru", country: "", deal_type: "" }, body: { email: "a@b.test", language: "ru" } },
  ])("%#", ({ start, body }) => {
    expect(arbiscanStartBody(start)).toEqual(body);
  });
});

describe("arbiscanErrorKey", () => {
  it.each([
    [new ApiError(409, "legal_check_running", "x"), "legalCheck.error.running"],
    [new ApiError(409, "legal_check_disabled", "x"), "legalCheck.error.disabled"],
    [new ApiError(422, "no_correspondence", "x"), "legalCheck.error.noLetters"],
    [new ApiError(409, "ai_disabled", "x"), "ai.error.disabled"],
    [new ApiError(503, "ai_unavailable", "x"), "ai.error.unavailable"],
    [new ApiError(403, "forbidden", "x"), "legalCheck.error.forbidden"],
    [new ApiError(400, "invalid", "x"), "legalCheck.error.invalid"],
    [new ApiError(400, "constructor", "x"), "legalCheck.error.invalid"],
    [new ApiError(500, "internal", "x"), "legalCheck.error.failed"],
    [new TypeError("Failed to fetch"), "legalCheck.error.failed"],
  ])("%s", (error, key) => {
    expect(arbiscanErrorKey(error)).toBe(key);
  });
});

describe("useArbiscanAvailability", () => {
  it.each([
    { role: "admin", status: { enabled: true, available: true, legal_check: true }, result: "allowed", asked: 1 },
    { role: "admin", status: { enabled: true, available: false, legal_check: true }, result: "denied", asked: 1 },
    { role: "admin", status: { enabled: true, available: true, legal_check: false }, result: "denied", asked: 1 },
    { role: "admin", status: { enabled: true, available: true }, result: "denied", asked: 1 },
    { role: "agent", status: { enabled: true, available: true, legal_check: true }, result: "denied", asked: 0 },
  ])("$role with $status: $result", async ({ role, status, result, asked }) => {
    const server = serve({ "GET /ai/status": { status: 200, body: status } }, { timerTurn: true });
    const { result: hook } = renderHook(() => useArbiscanAvailability(role), { wrapper });
    if (asked > 0) expect(hook.current).toBe("pending");
    await waitFor(() => expect(hook.current).toBe(result));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(server.count("GET /ai/status")).toBe(asked);
  });
});

describe("useArbiscanList", () => {
  it("pages through the list under its paged key, with the filter on every page", async () => {
    const seen: string[] = [];
    serve({
      "GET /legal-checks": (request) => {
        seen.push(`?${request.query}`);
        return request.query.get("cursor") === "c2"
          ? { status: 200, body: { items: [{ id: "a2", email: "b@x.test", status: "ready" }], next_cursor: null } }
          : { status: 200, body: { items: [{ id: "a1", email: "a@x.test", status: "ready" }], next_cursor: "c2" } };
      },
    }, { timerTurn: true });
    const { result } = renderHook(() => useArbiscanList({ q: "x.test" }), { wrapper });
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(result.current.hasNextPage).toBe(true);
    await act(() => result.current.fetchNextPage());
    await waitFor(() => expect(result.current.data?.pages).toHaveLength(2));
    expect(result.current.hasNextPage).toBe(false);
    expect(seen).toEqual(["?q=x.test", "?q=x.test&cursor=c2"]);
    expect(client.getQueryCache().find({ queryKey: ["/legal-checks", { q: "x.test" }, "pages"], exact: true })).toBeDefined();
  });

  it("is read again every 5 s while an analysis runs, and no more once none does", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"], shouldAdvanceTime: true });
    // Moves the clock on a second at a time until the condition holds (at most a minute).
    const advanceUntil = async (done: () => boolean) => {
      for (let second = 0; second < 60 && !done(); second++) await act(() => vi.advanceTimersByTimeAsync(1_000));
      expect(done()).toBe(true);
    };
    try {
      let status = "running";
      const api = serve({ "GET /legal-checks": () => ({ body: { items: [{ id: "a1", email: "a@x.test", status }], next_cursor: null } }) });
      const { result } = renderHook(() => useArbiscanList({}), { wrapper });
      await waitFor(() => expect(result.current.isSuccess).toBe(true));
      expect(api.count("GET /legal-checks")).toBe(1);
      await advanceUntil(() => api.count("GET /legal-checks") === 2);
      await advanceUntil(() => api.count("GET /legal-checks") === 3);
      status = "ready";
      await advanceUntil(() => result.current.data?.pages[0]?.items[0]?.status === "ready");
      const asked = api.count("GET /legal-checks");
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(api.count("GET /legal-checks")).toBe(asked);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("useStartArbiscan", () => {
  it("keeps the started analysis, refreshes the lists and reports it", async () => {
    const analysis = { id: "a9", email: "a@b.test", status: "running" };
    const bodies: unknown[] = [];
    serve({
      "POST /legal-checks": (request) => {
        bodies.push(request.body);
        return { status: 201, body: analysis };
      },
    }, { timerTurn: true });
    client.setQueryData(["/legal-checks", {}, "pages"], { pages: [], pageParams: [] });
    const onStarted = vi.fn();
    const { result } = renderHook(() => useStartArbiscan(onStarted), { wrapper });
    act(() => result.current.mutate({ email: " a@b.test ", language: "de", comment: "" }));
    await waitFor(() => expect(onStarted).toHaveBeenCalledWith(analysis));
    expect(bodies).toEqual([{ email: "a@b.test", language: "de" }]);
    expect(client.getQueryData(["/legal-checks/a9"])).toEqual(analysis);
    expect(client.getQueryCache().find({ queryKey: ["/legal-checks", {}, "pages"], exact: true })!.state.isInvalidated).toBe(true);
  });

  it("leaves a failure to the screen: no toast", async () => {
    serve({ "POST /legal-checks": { status: 503, body: { code: "ai_unavailable" }, headers: { "Retry-After": "5" } } }, { timerTurn: true });
    const { result } = renderHook(() => useStartArbiscan(() => {}), { wrapper });
    act(() => result.current.mutate({ email: "a@b.test", language: "de" }));
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(arbiscanErrorKey(result.current.error)).toBe("ai.error.unavailable");
    expect(toast.snapshot()).toEqual([]);
  });
});
