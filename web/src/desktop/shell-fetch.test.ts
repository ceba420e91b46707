import { afterEach, describe, expect, it, vi } from "vitest";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { ShellError } from "./shell";
import { apiRequestOf, shellFetch, toResponse, type ApiResponse } from "./shell-fetch";

let stub: ShellStub | undefined;
afterEach(() => {
  stub?.uninstall();
  stub = undefined;
});

const BASE = { body: null, if_match: null, idempotency_key: null, if_none_match: null };

describe("ApiRequest building", () => {
  it.each<[string, RequestInit | undefined, Record<string, unknown>]>([
    ["no init: GET", undefined, { method: "GET", ...BASE }],
    ["method upper-cased", { method: "patch" }, { method: "PATCH", ...BASE }],
    [
      "a text body travels without its content type; CSRF and other headers stay behind",
      { method: "POST", body: '{"a":1}', headers: { "Content-Type": "text/plain", "X-CSRF-Token": "t", Accept: "x" } },
      { method: "POST", ...BASE, body: '{"a":1}' },
    ],
    [
      "If-Match, Idempotency-Key and If-None-Match in any letter case",
      { method: "PUT", body: "{}", headers: [["IF-MATCH", '"3"'], ["idempotency-KEY", "k1"], ["If-None-Match", "*"]] },
      { method: "PUT", body: "{}", if_match: '"3"', idempotency_key: "k1", if_none_match: "*" },
    ],
    ["an empty text body is still a text body", { method: "POST", body: "" }, { method: "POST", ...BASE, body: "" }],
  ])("%s", async (_, init, expected) => {
    const request = await apiRequestOf("/api/v1/tickets?view=all", init);
    expect(request).toEqual({ path: "/api/v1/tickets?view=all", ...expected });
  });

  it.each<[string, BodyInit, string | undefined, string]>([
    ["a typed blob", new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" }), "image/png", "AQID"],
    ["a blob without a type header", new Blob([new Uint8Array([255])]), undefined, "/w=="],
    ["an ArrayBuffer", new Uint8Array([0, 1]).buffer, "audio/webm", "AAE="],
    ["a view into a larger buffer", new Uint8Array([9, 104, 105, 9]).subarray(1, 3), "text/plain", "aGk="],
  ])("a binary body: %s", async (_, body, type, base64) => {
    const request = await apiRequestOf("/api/v1/new-mail/attachments?filename=a", {
      method: "POST",
      body,
      headers: type ? { "content-type": type } : {},
    });
    expect(request).toEqual({
      method: "POST",
      path: "/api/v1/new-mail/attachments?filename=a",
      ...BASE,
      body_base64: base64,
      content_type: type ?? "application/octet-stream",
    });
  });

  it.each<[string, () => BodyInit]>([
    ["form data", () => new FormData()],
    ["search parameters", () => new URLSearchParams("a=1")],
    ["a stream", () => new ReadableStream()],
  ])("refuses %s instead of dropping it, as the shell's internal failure, not a network one", async (_, body) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const refused = apiRequestOf("/api/v1/x", { method: "POST", body: body() });
    await expect(refused).rejects.toBeInstanceOf(ShellError);
    await expect(refused).rejects.toMatchObject({ code: "internal" });
    expect(String(error.mock.calls[0]?.[1])).toMatch(/cannot be sent through the window shell/);
    error.mockRestore();
  });

  it("takes the path of a URL object and leaves the signal and credentials behind", async () => {
    const request = await apiRequestOf(new URL("https://desk.example/api/v1/a?b=1#c"), {
      signal: new AbortController().signal,
      credentials: "include",
    });
    expect(request).toEqual({ method: "GET", path: "/api/v1/a?b=1", ...BASE });
  });

  it("encodes a large body in pieces without overflowing the call stack", async () => {
    // Far more than one call may take as arguments.
    const bytes = new Uint8Array(2 * 1024 * 1024);
    for (let index = 0; index < bytes.length; index += 1) bytes[index] = (index * 7) & 0xff;
    const request = await apiRequestOf("/api/v1/workspace-items/files", { method: "POST", body: bytes });
    expect(request.body_base64).toHaveLength((Math.ceil(bytes.length / 3) * 4));
    const decoded = base64ToBytes(request.body_base64!)!;
    expect(decoded.length).toBe(bytes.length);
    expect(decoded.findIndex((byte, index) => byte !== bytes[index])).toBe(-1);
  });
});

describe("base64", () => {
  it.each<[string, number[] | null]>([
    ["", []],
    ["AA==", [0]],
    ["AAE=", [0, 1]],
    ["AAEC", [0, 1, 2]],
    ["AA", null],
    ["AB==", null],
    ["AAF=", null],
    ["A A=", null],
    ["AA-_", null],
    ["AA==AA==", null],
  ])("%j decodes to %j", (text, bytes) => {
    const decoded = base64ToBytes(text);
    expect(decoded === null ? null : Array.from(decoded)).toEqual(bytes);
    if (bytes) expect(bytesToBase64(new Uint8Array(bytes))).toBe(text);
  });
});

describe("toResponse", () => {
  const reply = (over: Partial<ApiResponse>): ApiResponse => ({
    status: 200,
    body: "",
    body_base64: null,
    content_type: null,
    retry_after: null,
    ...over,
  });
  it.each<[string, ApiResponse, { status: number; type: string; retry: string | null; body: string | null }]>([
    ["204 with a body gives none", reply({ status: 204, body: "{}" , content_type: "application/json" }), { status: 204, type: "application/json", retry: null, body: null }],
    ["205 gives none", reply({ status: 205, body: "x" }), { status: 205, type: "application/json", retry: null, body: null }],
    ["304 gives none", reply({ status: 304, body: "x", content_type: "text/plain" }), { status: 304, type: "text/plain", retry: null, body: null }],
    ["an empty text gives no body, not an empty one", reply({ status: 200, body: "" }), { status: 200, type: "application/json", retry: null, body: null }],
    ["a text body with its type", reply({ body: "<p>", content_type: "text/html" }), { status: 200, type: "text/html", retry: null, body: "<p>" }],
    ["a null content type reads as JSON", reply({ status: 401, body: '{"code":"unauthenticated"}' }), { status: 401, type: "application/json", retry: null, body: '{"code":"unauthenticated"}' }],
    ["Base64 bytes", reply({ body_base64: "aGk=", content_type: "image/png" }), { status: 200, type: "image/png", retry: null, body: "hi" }],
    ["Retry-After carried", reply({ status: 503, body: "busy", content_type: "text/plain", retry_after: "12" }), { status: 503, type: "text/plain", retry: "12", body: "busy" }],
  ])("%s", async (_, input, expected) => {
    const response = toResponse(input);
    expect(response.status).toBe(expected.status);
    expect(response.headers.get("content-type")).toBe(expected.type);
    expect(response.headers.get("retry-after")).toBe(expected.retry);
    if (expected.body === null) expect(response.body).toBeNull();
    else await expect(response.text()).resolves.toBe(expected.body);
  });

  it("keeps binary bytes exactly", async () => {
    const response = toResponse(reply({ body_base64: "AP+A", content_type: "application/pdf" }));
    expect(Array.from(new Uint8Array(await response.arrayBuffer()))).toEqual([0, 255, 128]);
  });

  it("refuses a body that is not Base64 as the shell's internal failure, not a network one", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let thrown: unknown;
    try {
      toResponse(reply({ body_base64: "not base64" }));
    } catch (failure) {
      thrown = failure;
    }
    expect(thrown).toBeInstanceOf(ShellError);
    expect(thrown).not.toBeInstanceOf(TypeError);
    expect((thrown as ShellError).code).toBe("internal");
    expect(String(error.mock.calls[0]?.[1])).toMatch(/not Base64/);
    error.mockRestore();
  });
});

describe("shellFetch", () => {
  it("sends the request as api_request and answers the reply as a response", async () => {
    const server = vi.fn(async () => new Response('{"id":1}', { status: 201, headers: { "content-type": "application/json" } }));
    stub = installShellStub({ fetch: server });
    const response = await shellFetch("/api/v1/tickets/t/notes", {
      method: "post",
      body: '{"text":"x"}',
      headers: { "content-type": "application/json", "Idempotency-Key": "k" },
    });
    expect(stub.calls).toEqual([
      {
        command: "api_request",
        args: { request: { method: "POST", path: "/api/v1/tickets/t/notes", ...BASE, body: '{"text":"x"}', idempotency_key: "k" } },
      },
    ]);
    expect(response.status).toBe(201);
    await expect(response.json()).resolves.toEqual({ id: 1 });
  });

  it("answers a server error status as a response, not a failure", async () => {
    stub = installShellStub({ fetch: async () => new Response("<h1>", { status: 502, headers: { "content-type": "text/html" } }) });
    const response = await shellFetch("/api/v1/x");
    expect(response.status).toBe(502);
  });

  it("rejects with the ShellError of a failed command", async () => {
    stub = installShellStub({ failures: { api_request: { code: "network" } } });
    await expect(shellFetch("/api/v1/x")).rejects.toEqual(new ShellError("network"));
  });
});
