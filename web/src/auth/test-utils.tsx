// Test fixtures of the sign-in pages: a scripted server behind the REST
// client, a query client, and a router around the component under test.

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import {
  Outlet,
  RouterProvider,
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
} from "@tanstack/react-router";
import { render } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { setCsrfToken, setUpApiClient } from "@/api";
import { initTexts } from "@/i18n";

export interface SentRequest {
  method: string;
  path: string;
  body: unknown;
  headers: Headers;
}

export type Reply = { status?: number; body?: unknown; headers?: Record<string, string> } | Error;

/** Answers by "METHOD /path" (below /api/v1); a list of replies is used in order, the last one repeats. */
export type Script = Record<string, Reply | Reply[] | ((request: SentRequest) => Reply | Promise<Reply>)>;

export interface FakeServer {
  readonly requests: SentRequest[];
  sent(route: string): SentRequest[];
  set(route: string, reply: Script[string]): void;
}

/** Points the REST client at a scripted server through the browser's fetch. */
export function fakeServer(script: Script = {}): FakeServer {
  const requests: SentRequest[] = [];
  const routes: Script = { ...script };
  const used = new Map<string, number>();
  const fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(String(input), "http://app.test");
    const method = (init?.method ?? "GET").toUpperCase();
    const path = url.pathname.replace(/^\/api\/v1/, "") + url.search;
    const text = typeof init?.body === "string" ? init.body : undefined;
    const request: SentRequest = { method, path, body: text === undefined ? undefined : JSON.parse(text), headers: new Headers(init?.headers) };
    requests.push(request);
    const route = `${method} ${url.pathname.replace(/^\/api\/v1/, "")}`;
    const entry = routes[route];
    let reply: Reply;
    if (entry === undefined) reply = { status: 404, body: { code: "not_found" } };
    else if (typeof entry === "function") reply = await entry(request);
    else if (Array.isArray(entry)) {
      const index = used.get(route) ?? 0;
      used.set(route, index + 1);
      reply = entry[Math.min(index, entry.length - 1)]!;
    } else reply = entry;
    if (reply instanceof Error) throw reply;
    const status = reply.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(reply.body ?? null), {
      status,
      headers: { "content-type": "application/json", ...reply.headers },
    });
  };
  vi.stubGlobal("fetch", fetch);
  // The router restores scroll positions; jsdom has no layout to scroll.
  vi.stubGlobal("scrollTo", () => {});
  setCsrfToken(null);
  setUpApiClient();
  return {
    requests,
    sent: (route) => {
      const [method, path] = route.split(" ");
      return requests.filter((request) => request.method === method && request.path.split("?")[0] === path);
    },
    set: (route, reply) => {
      routes[route] = reply;
      used.delete(route);
    },
  };
}

export function problem(status: number, code: string, headers?: Record<string, string>): Reply {
  return { status, body: { code, title: code }, headers };
}

export function newQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
}

export async function englishTexts(): Promise<void> {
  await initTexts("en");
}

/** Renders a component under strict mode at `path` of a small router, with a fresh query client. */
export function renderPage(ui: ReactNode, { path = "/login", queryClient = newQueryClient() } = {}) {
  const root = createRootRoute({ component: () => <Outlet /> });
  const page = createRoute({ getParentRoute: () => root, path: "$", component: () => <>{ui}</> });
  const router = createRouter({
    routeTree: root.addChildren([page]),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  const view = render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
  return { ...view, router, queryClient };
}
