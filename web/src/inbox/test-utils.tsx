// Test fixtures of the inbox: a scripted server behind the REST client, a
// query client, and a small router around the component under test.

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { Outlet, RouterProvider, createMemoryHistory, createRootRoute, createRoute, createRouter } from "@tanstack/react-router";
import { render } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { setCsrfToken, setUpApiClient } from "@/api";

export interface SentRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
  headers: Headers;
}

export type Reply = { status?: number; body?: unknown } | Error;
export type Handler = Reply | ((request: SentRequest) => Reply | Promise<Reply>);

/** Answers by "METHOD /path" below /api/v1; anything else is a 404. */
export function fakeApi(routes: Record<string, Handler> = {}) {
  const requests: SentRequest[] = [];
  const table: Record<string, Handler> = { ...routes };
  const fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(String(input), "http://app.test");
    const method = (init?.method ?? "GET").toUpperCase();
    const path = url.pathname.replace(/^\/api\/v1/, "");
    const text = typeof init?.body === "string" ? init.body : undefined;
    const request: SentRequest = { method, path, query: url.searchParams, body: text === undefined ? undefined : JSON.parse(text), headers: new Headers(init?.headers) };
    requests.push(request);
    const entry = table[`${method} ${path}`];
    const reply = entry === undefined ? { status: 404, body: { code: "not_found" } } : typeof entry === "function" ? await entry(request) : entry;
    if (reply instanceof Error) throw reply;
    const status = reply.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(reply.body ?? null), { status, headers: { "content-type": "application/json" } });
  };
  vi.stubGlobal("fetch", fetch);
  vi.stubGlobal("scrollTo", () => {});
  setCsrfToken(null);
  setUpApiClient();
  return {
    requests,
    sent: (route: string) => {
      const [method, path] = route.split(" ");
      return requests.filter((request) => request.method === method && request.path === path);
    },
    set: (route: string, handler: Handler) => {
      table[route] = handler;
    },
  };
}

export function newQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
}

/** Renders under strict mode at `path` of a router whose every address shows `ui`. */
export function renderAt(ui: (search: Record<string, unknown>) => ReactNode, { path = "/", queryClient = newQueryClient() } = {}) {
  const root = createRootRoute({ component: () => <Outlet /> });
  const page = createRoute({ getParentRoute: () => root, path: "$", component: function Page() {
    const search = page.useSearch() as Record<string, unknown>;
    return <>{ui(search)}</>;
  } });
  const router = createRouter({ routeTree: root.addChildren([page]), history: createMemoryHistory({ initialEntries: [path] }) });
  const view = render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
  return { ...view, router, queryClient };
}

let serial = 0;

/** A ticket summary with plausible defaults. */
export function summary(overrides: Record<string, unknown> = {}) {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, "0")}`,
    number: 1000 + serial,
    version: 1,
    subject: `Ticket ${serial}`,
    status: "open",
    priority: "normal",
    unread: false,
    assignee_id: null,
    group_id: null,
    updated_at: "2024-03-10T10:00:00Z",
    sla_due_at: null,
    last_from: `customer${serial}@example.test`,
    last_from_name: null,
    has_attachments: false,
    attachments_bytes: 0,
    newsletter: null,
    imported: false,
    ...overrides,
  };
}

type LooseNavigate = (options: { to: string; search: unknown }) => Promise<void>;

/** Moves the test router to "/" with the given search. */
export function goTo(router: { navigate: unknown }, search: unknown): Promise<void> {
  return (router.navigate as LooseNavigate)({ to: "/", search });
}
