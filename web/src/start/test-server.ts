// A scripted server behind the browser's fetch, for tests of the start and
// the application frame.

import { setUpApiClient } from "@/api";

export type Reply = { status: number; body?: unknown; headers?: Record<string, string> };
export type Route = Reply | ((request: Request) => Reply | Promise<Reply>);

export interface Server {
  /** "METHOD /path" of every request, in order. */
  readonly log: string[];
  readonly headers: Headers[];
  count(route: string): number;
  set(route: string, reply: Route): void;
}

/** A scripted server behind the browser's fetch; unknown routes answer 404. */
export function serve(routes: Record<string, Route> = {}): Server {
  const table = new Map(Object.entries(routes));
  const log: string[] = [];
  const headers: Headers[] = [];
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = new Request(new URL(String(input), "http://app.test"), init);
    const route = `${request.method} ${new URL(request.url).pathname.replace(/^\/api\/v1/, "")}`;
    log.push(route);
    headers.push(request.headers);
    // Answers after a timer turn, as a network would: a request loop cannot starve the test's own timers.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const entry = table.get(route);
    const reply: Reply = entry === undefined ? { status: 404, body: { code: "not_found" } } : typeof entry === "function" ? await entry(request) : entry;
    return new Response(reply.status === 204 ? null : JSON.stringify(reply.body ?? null), {
      status: reply.status,
      headers: { "content-type": "application/json", ...reply.headers },
    });
  });
  setUpApiClient();
  return {
    log,
    headers,
    count: (route) => log.filter((entry) => entry === route).length,
    set: (route, reply) => void table.set(route, reply),
  };
}

