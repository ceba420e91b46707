import { afterEach, describe, expect, it, vi } from "vitest";
import { installShellStub, type ShellStub } from "@/test/shell-stub";

// The platform is chosen when the module loads, so every case loads it afresh.
async function load() {
  vi.resetModules();
  const api = await import("./index");
  const client = await import("@/public");
  const desktop = await import("@/desktop");
  return { ...api, client, desktop };
}

const json = (value: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json", ...headers } });

let stub: ShellStub | undefined;
afterEach(() => {
  stub?.uninstall();
  stub = undefined;
  vi.unstubAllGlobals();
});

describe("in the browser", () => {
  it("uses the web platform and calls the server directly, with the CSRF token while one is kept", async () => {
    const fetch = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => json({ ok: true }));
    vi.stubGlobal("fetch", fetch);
    const { platform, setUpApiClient, setCsrfToken, apiPath, client, desktop } = await load();
    expect(platform).toBe(desktop.webPlatform);
    expect(apiPath("/tickets")).toBe("/api/v1/tickets");
    setUpApiClient();

    const headersOf = (index: number) => new Headers(fetch.mock.calls[index]![1]!.headers);
    await client.getAuthSession.fetch();
    setCsrfToken("tok-1");
    await client.logout.fetch({});
    setCsrfToken("tok-2");
    await client.logout.fetch({});
    setCsrfToken(null);
    await client.getAuthSession.fetch();
    setCsrfToken("tok-3");
    setCsrfToken();
    await client.getAuthSession.fetch();

    expect(fetch.mock.calls.map(([input]) => input)).toEqual([
      "/api/v1/auth/session",
      "/api/v1/auth/logout",
      "/api/v1/auth/logout",
      "/api/v1/auth/session",
      "/api/v1/auth/session",
    ]);
    expect([0, 1, 2, 3, 4].map((index) => headersOf(index).get("x-csrf-token"))).toEqual([null, "tok-1", "tok-2", null, null]);
    expect(fetch.mock.calls[0]![1]!.credentials).toBe("include");
  });
});

describe("in the desktop program", () => {
  it("uses the desktop platform and sends every call through api_request", async () => {
    const server = vi.fn(async (_input: string, _init: RequestInit) => json({ id: "t" }));
    stub = installShellStub({ fetch: server });
    const { platform, setUpApiClient, setCsrfToken, client, desktop } = await load();
    expect(platform).toBe(desktop.desktopPlatform);
    setUpApiClient();
    setCsrfToken("tok");

    await expect(client.getTicketsByTicket.fetch("../auth/logout?x=1#y")).resolves.toEqual({ id: "t" });
    await client.putTicketsByTicketDraftsMine.fetch(42, { body: "<p>Hi</p>" }, {
      headers: { "If-None-Match": "*", "Idempotency-Key": "k-1", "If-Match": '"3"' },
    });

    expect(stub.requests).toEqual([
      {
        method: "GET",
        path: "/api/v1/tickets/..%2Fauth%2Flogout%3Fx%3D1%23y",
        body: null,
        if_match: null,
        idempotency_key: null,
        if_none_match: null,
      },
      {
        method: "PUT",
        path: "/api/v1/tickets/42/drafts/mine",
        body: JSON.stringify({ body: "<p>Hi</p>" }),
        if_match: '"3"',
        idempotency_key: "k-1",
        if_none_match: "*",
      },
    ]);
    // The CSRF header and the client's content type stay in the page; the shell carries its own session.
    expect(JSON.stringify(stub.requests)).not.toContain("tok");
    expect(new Headers(server.mock.calls[1]![1].headers).get("if-none-match")).toBe("*");
  });

  it("turns a server error into ApiError and a failed command into the ShellError", async () => {
    const server = vi.fn(async () => json({ code: "version_conflict", detail: "Changed meanwhile" }, 409, { "retry-after": "5" }));
    stub = installShellStub({ fetch: server });
    const { setUpApiClient, client } = await load();
    setUpApiClient();
    await expect(client.getAuthSession.fetch()).rejects.toMatchObject({
      name: "ApiError",
      status: 409,
      code: "version_conflict",
      message: "Changed meanwhile",
      retryAfter: 5,
    });

    stub.uninstall();
    stub = installShellStub({ failures: { api_request: { code: "network" } } });
    await expect(client.getAuthSession.fetch()).rejects.toMatchObject({ name: "ShellError", code: "network" });
  });
});
