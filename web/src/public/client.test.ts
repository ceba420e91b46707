import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError, callApi, configureApiClient, queryString, type QueryParams } from "./client";

type Answer = { status: number; body?: string | null; headers?: Record<string, string>; statusText?: string };

function answering(answer: Answer) {
  const fetch = vi.fn(
    async (_input: RequestInfo | URL, _init?: RequestInit) =>
      // Bytes, so that the Response adds no content type of its own.
      new Response(answer.body ? new TextEncoder().encode(answer.body) : null, {
        status: answer.status,
        statusText: answer.statusText ?? "",
        headers: answer.headers ?? {},
      }),
  );
  configureApiClient({ baseUrl: "/api/v1", fetch });
  return fetch;
}

afterEach(() => configureApiClient({ baseUrl: "/api/v1" }));

describe("callApi reads successful answers by their content type", () => {
  const json = (type: string) => ({ "content-type": type });
  it.each<[string, Answer, unknown]>([
    ["JSON", { status: 200, body: '{"a":1}', headers: json("application/json") }, { a: 1 }],
    ["JSON with a charset", { status: 200, body: "[1,2]", headers: json("application/json; charset=utf-8") }, [1, 2]],
    ["a problem document type", { status: 201, body: '{"ok":true}', headers: json("application/problem+json") }, { ok: true }],
    ["204", { status: 204, headers: json("application/json") }, undefined],
    ["an empty JSON body", { status: 200, body: "", headers: json("application/json") }, undefined],
    ["an empty body without a type", { status: 200, body: "" }, undefined],
  ])("%s", async (_, answer, expected) => {
    answering(answer);
    await expect(callApi("/x")).resolves.toEqual(expected);
  });

  it.each<[string, Answer, string]>([
    ["text/csv", { status: 200, body: "a,b", headers: { "content-type": "text/csv" } }, "a,b"],
    ["no content type", { status: 200, body: "raw" }, "raw"],
    ["an empty typed file", { status: 200, body: "", headers: { "content-type": "application/pdf" } }, ""],
  ])("%s gives a Blob", async (_, answer, text) => {
    answering(answer);
    const result = await callApi("/x");
    expect(Object.prototype.toString.call(result)).toBe("[object Blob]");
    await expect((result as Blob).text()).resolves.toBe(text);
  });
});

describe("callApi turns every other status into ApiError", () => {
  const problem = (body: unknown) => ({ "content-type": "application/problem+json", body: JSON.stringify(body) });
  it.each<[string, Answer, { status: number; code: string; message: string }]>([
    [
      "an HTML page",
      { status: 500, statusText: "Internal Server Error", body: "<html>oops</html>", headers: { "content-type": "text/html" } },
      { status: 500, code: "unknown", message: "Internal Server Error" },
    ],
    [
      "a problem document with code and title",
      { status: 409, statusText: "Conflict", ...wrap(problem({ code: "version_conflict", title: "Changed" })) },
      { status: 409, code: "version_conflict", message: "Changed" },
    ],
    [
      "detail over title",
      { status: 422, statusText: "Unprocessable", ...wrap(problem({ title: "t", detail: "d" })) },
      { status: 422, code: "unknown", message: "d" },
    ],
    [
      "an empty problem document",
      { status: 404, statusText: "Not Found", ...wrap(problem({})) },
      { status: 404, code: "unknown", message: "Not Found" },
    ],
    ["JSON that is not an object", { status: 400, statusText: "Bad Request", body: "null" }, { status: 400, code: "unknown", message: "Bad Request" }],
    ["no body at all", { status: 401, statusText: "Unauthorized" }, { status: 401, code: "unknown", message: "Unauthorized" }],
    ["a 3xx answer", { status: 304, statusText: "Not Modified" }, { status: 304, code: "unknown", message: "Not Modified" }],
  ])("%s", async (_, answer, expected) => {
    answering(answer);
    const error = await callApi("/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: "ApiError", ...expected });
  });

  it.each<[string | null, number | undefined]>([
    ["12", 12],
    ["1.5", 1.5],
    ["0", undefined],
    ["-3", undefined],
    ["", undefined],
    ["Wed, 21 Oct 2015 07:28:00 GMT", undefined],
    [null, undefined],
  ])("Retry-After %j gives retryAfter %j", async (header, expected) => {
    answering({ status: 503, headers: header === null ? {} : { "retry-after": header } });
    const error = (await callApi("/x").catch((e: unknown) => e)) as ApiError;
    expect(error.retryAfter).toBe(expected);
    expect("retryAfter" in error).toBe(expected !== undefined);
  });

  it("leaves transport failures as the fetch function's own errors", async () => {
    const failure = new TypeError("Failed to fetch");
    configureApiClient({ baseUrl: "/api/v1", fetch: vi.fn().mockRejectedValue(failure) });
    await expect(callApi("/x")).rejects.toBe(failure);
  });
});

function wrap(parts: { "content-type": string; body: string }): Pick<Answer, "headers" | "body"> {
  return { headers: { "content-type": parts["content-type"] }, body: parts.body };
}

describe("callApi request headers", () => {
  const sentHeaders = (fetch: ReturnType<typeof answering>) => {
    const init = fetch.mock.calls[0]![1]!;
    return Object.fromEntries(new Headers(init.headers).entries());
  };

  it.each<[string, Record<string, string> | undefined, HeadersInit | undefined, Record<string, string>]>([
    ["default JSON type even without a body", undefined, undefined, { "content-type": "application/json" }],
    ["configured headers added", { "X-CSRF-Token": "t1" }, undefined, { "content-type": "application/json", "x-csrf-token": "t1" }],
    ["an upload's type replaces the default", undefined, { "Content-Type": "image/png" }, { "content-type": "image/png" }],
    ["the caller's header wins over a configured one, whatever the case", { "X-CSRF-Token": "t1" }, [["x-csrf-token", "t2"]], { "content-type": "application/json", "x-csrf-token": "t2" }],
    ["configured headers may set the type too", { "CONTENT-TYPE": "text/plain" }, { "If-Match": '"3"' }, { "content-type": "text/plain", "if-match": '"3"' }],
  ])("%s", async (_, configured, callers, expected) => {
    const fetch = answering({ status: 204 });
    configureApiClient({ baseUrl: "/api/v1", fetch, headers: () => configured });
    await callApi("/tickets?x=1", { method: "POST", headers: callers });
    expect(fetch.mock.calls[0]![0]).toBe("/api/v1/tickets?x=1");
    expect(fetch.mock.calls[0]![1]).toMatchObject({ method: "POST", credentials: "include" });
    expect(sentHeaders(fetch)).toEqual(expected);
  });

  it("asks the header source anew for every request, awaiting it", async () => {
    const fetch = answering({ status: 204 });
    let token = "first";
    configureApiClient({ baseUrl: "", fetch, headers: async () => ({ "X-CSRF-Token": token }) });
    await callApi("/a");
    token = "second";
    await callApi("/b");
    expect(fetch.mock.calls.map(([, init]) => new Headers(init!.headers).get("x-csrf-token"))).toEqual(["first", "second"]);
    expect(fetch.mock.calls.map(([input]) => input)).toEqual(["/a", "/b"]);
  });

  it("replaces the whole configuration: no header source or fetch survives", async () => {
    const first = answering({ status: 204 });
    configureApiClient({ baseUrl: "/one", fetch: first, headers: () => ({ "X-Old": "1" }) });
    const global = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(null, { status: 204 }));
    try {
      configureApiClient({ baseUrl: "/two" });
      await callApi("/p");
      expect(first).not.toHaveBeenCalled();
      expect(global.mock.calls[0]![0]).toBe("/two/p");
      expect(new Headers(global.mock.calls[0]![1]!.headers).has("x-old")).toBe(false);
    } finally {
      global.mockRestore();
    }
  });
});

describe("queryString", () => {
  it.each<[string, QueryParams | undefined, readonly string[] | undefined, string]>([
    ["no parameters", undefined, undefined, ""],
    ["only undefined values", { cursor: undefined }, undefined, ""],
    ["undefined left out, null sent as text, order kept", { limit: 50, cursor: undefined, q: null }, undefined, "?limit=50&q=null"],
    ["booleans and numbers as text", { unread: true, dry_run: false, limit: 0 }, undefined, "?unread=true&dry_run=false&limit=0"],
    ["a list joined with commas", { groups: ["a", "b", 3] }, undefined, "?groups=a%2Cb%2C3"],
    ["a repeated list once per element", { object_id: "g", permissions: ["read", "reply"] }, ["permissions"], "?object_id=g&permissions=read&permissions=reply"],
    ["an empty repeated list sends nothing", { permissions: [] }, ["permissions"], ""],
    ["form encoding", { q: "a b&c=d/é" }, undefined, "?q=a+b%26c%3Dd%2F%C3%A9"],
  ])("%s", (_, params, repeated, expected) => {
    expect(queryString(params, repeated)).toBe(expected);
  });
});
