import { QueryClientProvider, type InfiniteData } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { toast } from "@/app-shell/toast";
import { i18n, initTexts } from "@/i18n";
import { fakeApi, newQueryClient, summary } from "../test-utils";
import type { TicketPage } from "../list/queries";
import { platform } from "@/api";
import { setTicketRead, shareableTicketLink, ticketLink, trashTicket, useMarkReadOnOpen } from "./actions";
import { menuEntries } from "./menu";
import { readersOf, useReaders, useViewingHeartbeat } from "./presence";
import { clockView } from "./sla-line";

beforeAll(async () => {
  await initTexts("en");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  toast.dismiss();
});

const t = i18n.getFixedT("en");

function wrapperOf(client = newQueryClient()) {
  return {
    client,
    wrapper: ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>,
  };
}

describe("row menu entries", () => {
  const base = { trash: false, permissions: ["reply", "assign"], web: true, status: "open", unread: false, busy: false };
  const offered = (input: Partial<typeof base>) => {
    const entries = menuEntries({ ...base, ...input });
    return Object.entries(entries)
      .filter(([name, value]) => value === true && name !== "resolveDisabled")
      .map(([name]) => name)
      .concat(entries.read);
  };
  it.each([
    ["everything in a browser", {}, ["newTab", "reply", "resolve", "assign", "priority", "group", "newsletter", "trash", "copyLink", "markUnread"]],
    ["no new tab on the desktop", { web: false }, ["reply", "resolve", "assign", "priority", "group", "newsletter", "trash", "copyLink", "markUnread"]],
    ["only read state and link for a trashed ticket", { trash: true, unread: true }, ["newTab", "copyLink", "markRead"]],
    ["no assign without the permission", { permissions: ["reply"], web: false }, ["reply", "resolve", "priority", "group", "newsletter", "trash", "copyLink", "markUnread"]],
    ["no changes without reply", { permissions: [], web: false }, ["copyLink", "markUnread"]],
  ])("%s", (_, input, expected) => {
    expect(offered(input)).toEqual(expected);
  });

  it.each([
    ["open", false, false],
    ["resolved", false, true],
    ["closed", false, true],
    ["open", true, true],
  ])("resolve for a ticket %s while a change runs %s is disabled: %s", (status, busy, disabled) => {
    expect(menuEntries({ ...base, status, busy }).resolveDisabled).toBe(disabled);
  });
});

describe("ticket link", () => {
  it("is the origin with view all and the encoded id", () => {
    expect(ticketLink("a b/c", "https://desk.example")).toBe("https://desk.example/?view=all&ticket=a%20b%2Fc");
  });

  it("names the signed-in server on the desktop, never the page's own scheme", async () => {
    const writable = platform as { kind: string; browserSignIn: unknown };
    const saved = { kind: writable.kind, browserSignIn: writable.browserSignIn };
    expect(await shareableTicketLink("t1")).toBe(`${window.location.origin}/?view=all&ticket=t1`);
    try {
      writable.kind = "desktop";
      writable.browserSignIn = { storedServer: async () => "https://desk.example/" };
      expect(await shareableTicketLink("t1")).toBe("https://desk.example/?view=all&ticket=t1");
      writable.browserSignIn = { storedServer: async () => null };
      expect(await shareableTicketLink("t1")).toBeNull();
    } finally {
      Object.assign(writable, saved);
    }
  });
});

describe("presence", () => {
  it("beats at once and every 20 s, and says goodbye once when the ticket closes or changes", async () => {
    vi.useFakeTimers();
    const api = fakeApi({ "PUT /tickets/t1/viewing": { status: 204 }, "DELETE /tickets/t1/viewing": { status: 204 }, "PUT /tickets/t2/viewing": { status: 503 } });
    const { rerender, unmount } = renderHook(({ id }) => useViewingHeartbeat(id), { initialProps: { id: "t1" as string | undefined } });
    await vi.advanceTimersByTimeAsync(0);
    expect(api.count("PUT /tickets/t1/viewing")).toBeGreaterThanOrEqual(1);
    const first = api.count("PUT /tickets/t1/viewing");
    expect(first).toBe(1);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(api.count("PUT /tickets/t1/viewing")).toBe(first);
    await vi.advanceTimersByTimeAsync(1);
    expect(api.count("PUT /tickets/t1/viewing")).toBe(first + 1);
    rerender({ id: "t2" });
    await vi.advanceTimersByTimeAsync(0);
    expect(api.count("DELETE /tickets/t1/viewing")).toBe(1);
    await vi.advanceTimersByTimeAsync(40_000);
    expect(api.count("PUT /tickets/t1/viewing")).toBe(first + 1);
    rerender({ id: undefined });
    await vi.advanceTimersByTimeAsync(0);
    expect(api.count("DELETE /tickets/t2/viewing")).toBe(1);
    unmount();
    // Reopening the same ticket starts the heartbeat again.
    renderHook(() => useViewingHeartbeat("t1"));
    await vi.advanceTimersByTimeAsync(0);
    expect(api.count("PUT /tickets/t1/viewing")).toBeGreaterThan(first + 1);
  });

  it("greets once and says goodbye once under strict mode", async () => {
    vi.useFakeTimers();
    const api = fakeApi({ "PUT /tickets/t9/viewing": { status: 204 }, "DELETE /tickets/t9/viewing": { status: 204 } });
    const { unmount } = renderHook(() => useViewingHeartbeat("t9"), { wrapper: StrictMode });
    await vi.advanceTimersByTimeAsync(0);
    expect([api.count("PUT /tickets/t9/viewing"), api.count("DELETE /tickets/t9/viewing")]).toEqual([1, 0]);
    unmount();
    await vi.advanceTimersByTimeAsync(0);
    expect([api.count("PUT /tickets/t9/viewing"), api.count("DELETE /tickets/t9/viewing")]).toEqual([1, 1]);
  });

  it("maps viewers to names, leaves unknown ones out and keeps a colleague for none known", () => {
    const names = new Map([["u1", { name: "Mira" }], ["u2", { name: "Leo" }]]);
    const map = readersOf({ items: [{ ticket_id: "a", user_ids: ["u1", "x", "u2"] }, { ticket_id: "b", user_ids: ["x"] }, { ticket_id: "c", user_ids: [] }] }, names);
    expect(map.get("a")).toEqual(["Mira", "Leo"]);
    expect(map.get("b")).toEqual([""]);
    expect(map.has("c")).toBe(false);
  });

  it("reads the viewers every 15 s without retry and without a toast when it fails", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
    const api = fakeApi({ "GET /tickets/viewing": { status: 500, body: { code: "internal" } }, "GET /users": { body: { users: [] } } });
    const { wrapper, client } = wrapperOf();
    client.getQueryCache().config.onError = () => toast.error("toasted");
    renderHook(() => useReaders(), { wrapper });
    await vi.advanceTimersByTimeAsync(0);
    expect(api.count("GET /tickets/viewing")).toBe(1);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(api.count("GET /tickets/viewing")).toBe(2);
    expect(client.getQueryCache().find({ queryKey: ["/tickets/viewing"] })?.meta?.toastHandled).toBe(true);
  });
});

describe("read state", () => {
  it("shows the row unread at once and returns to the server's truth after a failure", async () => {
    const row = summary({ id: "r1", unread: false });
    let answer = { items: [row], next_cursor: null };
    const api = fakeApi({ "DELETE /tickets/r1/read": new TypeError("offline"), "GET /tickets": () => ({ body: answer }) });
    const client = newQueryClient();
    const key = ["/tickets", { view: "all" }, "pages"];
    await client.prefetchInfiniteQuery({
      queryKey: key,
      queryFn: () => fetch("/api/v1/tickets?view=all").then((r) => r.json() as Promise<TicketPage>),
      initialPageParam: "",
      getNextPageParam: () => undefined,
    });
    const unread = () => client.getQueryData<InfiniteData<TicketPage>>(key)!.pages[0]!.items[0]!.unread;
    const observer = client.getQueryCache().find({ queryKey: key })!;
    const done = setTicketRead(client, "r1", false);
    expect(unread()).toBe(true);
    answer = { items: [{ ...row, unread: false }], next_cursor: null };
    await done;
    expect(api.count("DELETE /tickets/r1/read")).toBe(1);
    expect(observer.state.isInvalidated).toBe(true);
  });

  it("marks an opened ticket read once per id, also under strict mode", async () => {
    const api = fakeApi({ "PUT /tickets/a/read": { status: 204 }, "PUT /tickets/b/read": { status: 204 } });
    const { wrapper } = wrapperOf();
    const { rerender } = renderHook(({ id, on }) => useMarkReadOnOpen(id, on), { wrapper, initialProps: { id: "a", on: false } });
    expect(api.count("PUT /tickets/a/read")).toBe(0);
    rerender({ id: "a", on: true });
    rerender({ id: "a", on: true });
    await waitFor(() => expect(api.count("PUT /tickets/a/read")).toBe(1));
    rerender({ id: "b", on: true });
    await waitFor(() => expect(api.count("PUT /tickets/b/read")).toBe(1));
    rerender({ id: "a", on: true });
    await waitFor(() => expect(api.count("PUT /tickets/a/read")).toBe(2));
  });
});

describe("single trash", () => {
  it("undoes with the version the trash answered, not the one the list showed", async () => {
    const api = fakeApi({
      "DELETE /tickets/t1": { body: { version: 8 } },
      "POST /tickets/t1/restore": { body: { version: 9 } },
    });
    const client = newQueryClient();
    const onTrashed = vi.fn();
    await act(() => trashTicket(client, { id: "t1", version: 7 }, t, onTrashed));
    expect(api.sent("DELETE /tickets/t1")[0]!.headers.get("if-match")).toBe('"7"');
    expect(onTrashed).toHaveBeenCalledWith("t1");
    const shown = toast.snapshot().find((entry) => entry.id === "ticket-trash:t1")!;
    expect(shown.message).toBe("Ticket moved to trash");
    expect(shown.action?.label).toBe("Undo");
    toast.runToastAction(shown.id);
    await waitFor(() => expect(api.count("POST /tickets/t1/restore")).toBe(1));
    expect(api.sent("POST /tickets/t1/restore")[0]!.headers.get("if-match")).toBe('"8"');
    await waitFor(() => expect(toast.snapshot().find((entry) => entry.id === "ticket-restore:t1")?.message).toBe("Ticket restored"));
  });

  it("shows the ticket action's error text when the trash fails", async () => {
    fakeApi({ "DELETE /tickets/t1": { status: 412, body: { code: "version_conflict" } } });
    await act(() => trashTicket(newQueryClient(), { id: "t1", version: 7 }, t));
    const shown = toast.snapshot().find((entry) => entry.id === "ticket-trash:t1")!;
    expect(shown).toMatchObject({ kind: "error", message: "The data changed. Refresh and try again." });
  });
});

describe("SLA clock text", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    [{ state: "running", due_at: "2026-03-10T14:30:00Z" }, "2 hr 30 min left", "plain"],
    [{ state: "running", due_at: "2026-03-10T12:45:00Z" }, "45 min left", "amber"],
    [{ state: "running", due_at: "2026-03-10T11:00:00Z" }, "overdue", "destructive"],
    [{ state: "running" }, "running", "plain"],
    [{ state: "paused", due_at: "2026-03-11T12:00:00Z" }, "paused, waiting for the customer", "plain"],
    [{ state: "met", due_at: "2026-03-09T12:00:00Z" }, "met", "destructive"],
    [{ state: "waived" }, "not needed", "plain"],
    [{ state: "breached" }, "overdue", "destructive"],
  ] as const)("%o reads %s (%s)", (clock, text, tone) => {
    expect(clockView(clock, now, "en", t)).toEqual({ text, tone });
  });
});
