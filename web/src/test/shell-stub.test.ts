import { afterEach, describe, expect, it, vi } from "vitest";
import { installShellStub, shellStubScript, type ShellStub } from "./shell-stub";

type Global = { __CORVANE_SHELL__?: unknown; __CORVANE_SHELL_STUB__?: ShellStub };
const global = globalThis as Global;

afterEach(() => {
  global.__CORVANE_SHELL_STUB__?.uninstall();
  vi.unstubAllGlobals();
});

describe("the stand-in shell bridge", () => {
  it("forwards api_request to the given fetch and answers the shell's reply record", async () => {
    const server = vi.fn(async (_input: string, _init: RequestInit) =>
      new Response(new Uint8Array([0, 255]), { status: 201, headers: { "content-type": "application/pdf", "retry-after": "3" } }),
    );
    const stub = installShellStub({ fetch: server, origin: "https://fake.test" });
    const bridge = global.__CORVANE_SHELL__ as { invoke(command: string, args: object): Promise<unknown>; label: string };
    expect(bridge.label).toBe("main");
    expect(Object.isFrozen(bridge)).toBe(true);
    const reply = await bridge.invoke("api_request", {
      request: { method: "POST", path: "/api/v1/workspace-items/files?filename=a.pdf", body: null, body_base64: "AP8=", content_type: "application/pdf", if_match: null, idempotency_key: "k", if_none_match: null },
    });
    expect(reply).toEqual({ status: 201, body: "", body_base64: "AP8=", content_type: "application/pdf", retry_after: "3" });
    const [url, init] = server.mock.calls[0]!;
    expect(url).toBe("https://fake.test/api/v1/workspace-items/files?filename=a.pdf");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "content-type": "application/pdf", "idempotency-key": "k" });
    expect(stub.calls.map((call) => call.command)).toEqual(["api_request"]);
  });

  it.each<[string, object, unknown]>([
    ["a path outside the API", { request: { method: "GET", path: "/oauth/token", body: null } }, { code: "forbidden" }],
    ["both kinds of body", { request: { method: "POST", path: "/api/v1/x", body: "{}", body_base64: "AA==" } }, { code: "bad_request" }],
  ])("refuses %s as the shell does", async (_, args, rejection) => {
    installShellStub({ fetch: vi.fn() });
    const bridge = global.__CORVANE_SHELL__ as { invoke(command: string, args: object): Promise<unknown> };
    await expect(bridge.invoke("api_request", args)).rejects.toEqual(rejection);
  });

  it("answers an unknown command with the shell's plain text and a failed fetch with network", async () => {
    installShellStub({
      fetch: async () => {
        throw new TypeError("Failed to fetch");
      },
    });
    const bridge = global.__CORVANE_SHELL__ as { invoke(command: string, args: object): Promise<unknown> };
    await expect(bridge.invoke("format_disk", {})).rejects.toBe("Command format_disk not found");
    await expect(bridge.invoke("api_request", { request: { method: "GET", path: "/api/v1/x", body: null } })).rejects.toEqual({
      code: "network",
    });
  });
});

describe("shellStubScript", () => {
  it("is a self-contained script that installs the same stub in a page", async () => {
    const script = shellStubScript({ origin: "https://fake.test", label: "updater", results: { update_details: { version: "1.2.0" } } });
    // The page gets the text alone: nothing from this module or the test tooling may be referenced.
    expect(script).not.toMatch(/\b(import|require|__vite|__name|vi)\s*\(/);
    const fetch = vi.fn(async () => new Response('{"ok":true}', { status: 200, headers: { "content-type": "application/json" } }));
    vi.stubGlobal("fetch", fetch);

    new Function(script)();

    const bridge = global.__CORVANE_SHELL__ as { invoke(command: string, args: object): Promise<unknown>; label: string };
    expect(bridge.label).toBe("updater");
    await expect(bridge.invoke("update_details", {})).resolves.toEqual({ version: "1.2.0" });
    await expect(bridge.invoke("api_request", { request: { method: "GET", path: "/api/v1/ai/status", body: null } })).resolves.toEqual({
      status: 200,
      body: '{"ok":true}',
      body_base64: null,
      content_type: "application/json",
      retry_after: null,
    });
    expect(fetch).toHaveBeenCalledWith("https://fake.test/api/v1/ai/status", expect.objectContaining({ method: "GET" }));
    expect(global.__CORVANE_SHELL_STUB__!.calls).toHaveLength(2);
  });
});
