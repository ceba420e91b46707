import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  configureApiClient,
  deleteAcl,
  deleteTicketsByTicketNotesByNote,
  endpoint,
  getAuthSession,
  getTickets,
  getTicketsByTicket,
  getTicketsByTicketMessagesByMessageContent,
  getTicketsCounts,
  login,
  postNewMailAttachments,
  postTicketsByTicketPurge,
  putTicketsByTicketDraftsMine,
  putTicketsByTicketNotesByNote,
  revokeSession,
} from "./index";

function recording(status = 200, body = "{}") {
  const fetch = vi.fn(
    async (_input: RequestInfo | URL, _init?: RequestInit) =>
      new Response(status === 204 ? null : body, { status, headers: { "content-type": "application/json" } }),
  );
  configureApiClient({ baseUrl: "/api/v1", fetch });
  const sent = (index = 0) => {
    const [input, init] = fetch.mock.calls[index]!;
    return { url: input as string, init: init!, headers: Object.fromEntries(new Headers(init!.headers).entries()) };
  };
  return { fetch, sent };
}

afterEach(() => configureApiClient({ baseUrl: "/api/v1" }));

describe("path parameters", () => {
  it.each([
    ["../", "..%2F"],
    ["../../auth/logout", "..%2F..%2Fauth%2Flogout"],
    ["7?include=all", "7%3Finclude%3Dall"],
    ["7#frag", "7%23frag"],
    ["a b/ü", "a%20b%2F%C3%BC"],
  ])("%j reaches the fetch as one encoded segment", async (id, segment) => {
    const { sent } = recording();
    await getTicketsByTicket.fetch(id);
    const url = sent().url;
    expect(url).toBe(`/api/v1/tickets/${segment}`);
    const parsed = new URL(url, "https://server.invalid");
    expect(parsed.pathname).toBe(`/api/v1/tickets/${segment}`);
    expect(parsed.search).toBe("");
    expect(parsed.hash).toBe("");
  });

  it("encodes every parameter of a path with several, numbers included", async () => {
    const { sent } = recording();
    await getTicketsByTicketMessagesByMessageContent.fetch(12, "m/1", { format: "html" });
    expect(sent().url).toBe("/api/v1/tickets/12/messages/m%2F1/content?format=html");
  });

  it.each([[""], ["."], [".."], [undefined], [null], [Number.NaN]])(
    "refuses %j, which no encoding keeps in its own segment, before sending",
    async (id) => {
      const { fetch } = recording();
      await expect(getTicketsByTicket.fetch(id as string)).rejects.toBeInstanceOf(RangeError);
      expect(() => getTicketsByTicket.path(id as string)).toThrow(RangeError);
      expect(fetch).not.toHaveBeenCalled();
    },
  );
});

describe("address builders and fetchers", () => {
  it("appends the query string only to operations that take one", () => {
    expect(getTickets.path({ view: "all", limit: 50, cursor: undefined })).toBe("/tickets?view=all&limit=50");
    expect(getTickets.path()).toBe("/tickets");
    expect(deleteAcl.path({ object_type: "ticket_group", permissions: ["read", "reply"] })).toBe(
      "/acl?object_type=ticket_group&permissions=read&permissions=reply",
    );
    expect(getAuthSession.path()).toBe("/auth/session");
  });

  it("sends a JSON body as JSON text with the caller's headers", async () => {
    const { sent } = recording();
    await putTicketsByTicketDraftsMine.fetch("t1", { body_html: "<p>x</p>" }, { headers: { "If-None-Match": "*" } });
    expect(sent()).toMatchObject({
      url: "/api/v1/tickets/t1/drafts/mine",
      init: { method: "PUT", body: '{"body_html":"<p>x</p>"}' },
      headers: { "content-type": "application/json", "if-none-match": "*" },
    });
  });

  it.each([
    ["the file's type", new Blob(["png"], { type: "image/png" }), undefined, "image/png"],
    ["octet-stream for a file without a type", new Blob(["raw"]), undefined, "application/octet-stream"],
    ["the caller's type over the file's", new Blob(["x"], { type: "image/png" }), { "Content-Type": "image/webp" }, "image/webp"],
  ])("sends a byte upload as it is, typed with %s", async (_, file, headers, type) => {
    const { sent } = recording();
    await postNewMailAttachments.fetch(file, { filename: "a b.png" }, { headers });
    const request = sent();
    expect(request.url).toBe("/api/v1/new-mail/attachments?filename=a+b.png");
    expect(request.init.body).toBe(file);
    expect(request.headers["content-type"]).toBe(type);
  });

  it("sends no body for a bodiless operation", async () => {
    const { sent } = recording(204);
    await expect(postTicketsByTicketPurge.fetch("t1")).resolves.toBeUndefined();
    expect(sent().init).toMatchObject({ method: "POST", body: undefined });
  });
});

describe("query keys and options", () => {
  it.each<[string, readonly unknown[], unknown]>([
    ["path only", getAuthSession.queryKey(), ["/auth/session"]],
    ["parameters given", getTickets.queryKey({ view: "all" }), ["/tickets", { view: "all" }]],
    ["no parameters given", getTickets.queryKey(), ["/tickets"]],
    ["path parameter inserted, no base, no query string", getTicketsByTicketMessagesByMessageContent.queryKey("t 1", "m", { format: "html" }), ["/tickets/t%201/messages/m/content", { format: "html" }]],
    ["a missing path parameter still builds a key", getTicketsByTicket.queryKey(undefined), ["/tickets/undefined"]],
  ])("%s", (_, key, expected) => {
    expect(key).toEqual(expected);
  });

  it("keeps sibling paths apart by element, not by text prefix", () => {
    expect(getTickets.queryKey()[0]).toBe("/tickets");
    expect(getTicketsCounts.queryKey()[0]).not.toBe("/tickets");
  });

  it.each<[string, () => { enabled?: unknown; queryKey: readonly unknown[] }, unknown, readonly unknown[]]>([
    ["no path parameters: enabled not set", () => getTickets.queryOptions({ limit: 1 }), undefined, ["/tickets", { limit: 1 }]],
    ["every path parameter present", () => getTicketsByTicketMessagesByMessageContent.queryOptions("t", "m"), true, ["/tickets/t/messages/m/content"]],
    ["one of them missing", () => getTicketsByTicketMessagesByMessageContent.queryOptions("t", undefined), false, ["/tickets/t/messages/undefined/content"]],
    ["an empty id", () => getTicketsByTicket.queryOptions(""), false, ["/tickets/"]],
    ["null", () => getTicketsByTicket.queryOptions(null), false, ["/tickets/null"]],
    ["0 is present", () => getTicketsByTicket.queryOptions(0), true, ["/tickets/0"]],
    ["the caller's enabled comes after", () => getTicketsByTicket.queryOptions("t", { enabled: false }), false, ["/tickets/t"]],
    ["the caller's own key", () => getTicketsByTicket.queryOptions("t", { queryKey: ["mine"] }), true, ["mine"]],
  ])("%s", (_, build, enabled, key) => {
    const options = build();
    expect(options.enabled).toBe(enabled);
    expect("enabled" in options).toBe(enabled !== undefined);
    expect(options.queryKey).toEqual(key);
  });

  it("passes the caller's other options through and the query's signal to the fetch", async () => {
    const { sent } = recording(200, '{"id":"t"}');
    const options = getTicketsByTicket.queryOptions("t", { staleTime: 5, retry: false });
    expect(options).toMatchObject({ staleTime: 5, retry: false });
    const signal = new AbortController().signal;
    const queryFn = options.queryFn as (context: { signal: AbortSignal }) => Promise<unknown>;
    await expect(queryFn({ signal })).resolves.toEqual({ id: "t" });
    expect(sent().init.signal).toBe(signal);
  });
});

function wrapper() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const Wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  return { client, Wrapper };
}

describe("hooks", () => {
  it("useQuery answers the result with its queryKey and waits for a missing id", async () => {
    const { fetch } = recording(200, '{"id":"t"}');
    const { Wrapper } = wrapper();
    const missing = renderHook(() => getTicketsByTicket.useQuery<{ id: string }>(undefined), { wrapper: Wrapper });
    expect(missing.result.current.fetchStatus).toBe("idle");
    const { result } = renderHook(() => getTicketsByTicket.useQuery<{ id: string }>("t"), { wrapper: Wrapper });
    await waitFor(() => expect(result.current.data).toEqual({ id: "t" }));
    expect(result.current.queryKey).toEqual(["/tickets/t"]);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => unknown, unknown, { url: string; method: string; body?: string; headers?: Record<string, string> }]>([
    ["{data}", () => login, { data: { email: "a@b.c" } }, { url: "/api/v1/auth/login", method: "POST", body: '{"email":"a@b.c"}' }],
    ["{id} of a fixed-name operation", () => revokeSession, { id: "s/1" }, { url: "/api/v1/auth/sessions/s%2F1", method: "DELETE" }],
    ["{id, data, init}", () => putTicketsByTicketDraftsMine, { id: "t", data: { a: 1 }, init: { headers: { "If-Match": '"4"' } } }, { url: "/api/v1/tickets/t/drafts/mine", method: "PUT", body: '{"a":1}', headers: { "if-match": '"4"' } }],
    ["several path parameters by name", () => deleteTicketsByTicketNotesByNote, { ticket: "t", note: "n" }, { url: "/api/v1/tickets/t/notes/n", method: "DELETE" }],
    ["{query}", () => deleteAcl, { query: { object_id: "g", permissions: ["read", "reply"] } }, { url: "/api/v1/acl?object_id=g&permissions=read&permissions=reply", method: "DELETE" }],
  ])("useMutation takes %s", async (_, pick, variables, expected) => {
    const { sent } = recording(200, "{}");
    const { Wrapper } = wrapper();
    const hook = (pick() as typeof login).useMutation;
    const { result } = renderHook(() => hook(), { wrapper: Wrapper });
    await result.current.mutateAsync(variables as never);
    const request = sent();
    expect(request.url).toBe(expected.url);
    expect(request.init.method).toBe(expected.method);
    if (expected.body !== undefined) expect(request.init.body).toBe(expected.body);
    expect(request.headers).toMatchObject(expected.headers ?? {});
  });

  it("gives mutations the key [name] unless the caller brings one", () => {
    expect(login.mutationOptions().mutationKey).toEqual(["login"]);
    expect(revokeSession.mutationOptions().mutationKey).toEqual(["revokeSession"]);
    expect(revokeSession).toBe(endpoint("DELETE /auth/sessions/{session}"));
    expect(putTicketsByTicketNotesByNote.mutationOptions().mutationKey).toEqual(["putTicketsByTicketNotesByNote"]);
    expect(login.mutationOptions({ mutationKey: ["mine"], gcTime: 0 })).toMatchObject({ mutationKey: ["mine"], gcTime: 0 });
  });
});
