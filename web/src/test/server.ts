// A scripted server behind the browser's fetch, for tests of pages and hooks
// that talk to the REST API through the application's client.

import { setCsrfToken, setUpApiClient } from "@/api";

export interface SentRequest {
  method: string;
  /** The path below /api/v1, without the query. */
  path: string;
  query: URLSearchParams;
  /** The JSON body, parsed; undefined without a text body. */
  body: unknown;
  headers: Headers;
}

/** An answer (status 200 unless given), or an Error that the fetch call throws, as for a network fault. */
export type Reply = { status?: number; body?: unknown; headers?: Record<string, string> } | Error;

/** One route's answer: a reply, a list of replies used in order (the last one repeats), or a function of the request. */
export type Route = Reply | Reply[] | ((request: SentRequest) => Reply | Promise<Reply>);

/** Answers by "METHOD /path" (below /api/v1, without the query). */
export type Script = Record<string, Route>;

export interface ServeOptions {
  /**
   * Answers each request only after a timer turn, as a network would, so that
   * a request loop cannot starve the test's own timers. Off: answers at once.
   */
  timerTurn?: boolean;
}

export interface Server {
  /** Every request, in the order sent. */
  readonly requests: SentRequest[];
  /** The requests to a route ("METHOD /path"), in the order sent. */
  sent(route: string): SentRequest[];
  /** How many requests went to a route ("METHOD /path"). */
  count(route: string): number;
  /** Replaces a route's answer; a list of replies starts again from its first. */
  set(route: string, reply: Route): void;
}

/**
 * Points the REST client at a scripted server through the browser's fetch;
 * a route the script does not know answers 404. Also forgets the CSRF token
 * and stubs `scrollTo` (the router restores scroll positions; jsdom has no
 * layout to scroll).
 */
export function serve(script: Script = {}, { timerTurn = false }: ServeOptions = {}): Server {
  const requests: SentRequest[] = [];
  const routes: Script = { ...script };
  const used = new Map<string, number>();
  const sent = (route: string) => {
    const [method, path] = route.split(" ");
    return requests.filter((request) => request.method === method && request.path === path);
  };
  const fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(String(input), "http://app.test");
    const method = (init?.method ?? "GET").toUpperCase();
    const path = url.pathname.replace(/^\/api\/v1/, "");
    const text = typeof init?.body === "string" ? init.body : undefined;
    const request: SentRequest = {
      method,
      path,
      query: url.searchParams,
      body: text === undefined ? undefined : JSON.parse(text),
      headers: new Headers(init?.headers),
    };
    requests.push(request);
    if (timerTurn) await new Promise((resolve) => setTimeout(resolve, 0));
    const route = `${method} ${path}`;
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
  vi.stubGlobal("scrollTo", () => {});
  setCsrfToken(null);
  setUpApiClient();
  return {
    requests,
    sent,
    count: (route) => sent(route).length,
    set: (route, reply) => {
      routes[route] = reply;
      used.delete(route);
    },
  };
}
