import { QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, renderHook, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { initTexts } from "@/i18n";
import { UpdateReporter } from "@/start/root";
import { installShellStub } from "@/test/shell-stub";
import { fakeApi, goTo, newQueryClient, renderAt, summary } from "../test-utils";
import { validateInboxSearch } from "../state";
import { useTicketCounts } from "./queries";
import { TicketList } from "./ticket-list";
import type { ListParams } from "./params";

beforeAll(async () => {
  await initTexts("en");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const counts = { total: 1234, unsorted: 3, groups: [{ id: "g1", count: 5 }] };

describe("ticket counts", () => {
  function mount(params: ListParams, users = 1) {
    const api = fakeApi({ "GET /tickets/counts": { body: counts } });
    const client = newQueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    // The inbox page and its list both read the counts of the same list.
    const hook = renderHook(() => Array.from({ length: users }, () => useTicketCounts(params))[0], { wrapper });
    return { api, client, hook };
  }

  it.each([
    ["a text query", { view: "all", q: "refund" }, 0],
    ["a subject search", { view: "all", subject: "order" }, 0],
    ["a contact without an at sign", { view: "all", contact: "miller" }, 0],
    ["a contact with an at sign", { view: "all", contact: "miller@shop.test" }, 1],
    ["a plain list", { view: "mine", stage: "active" }, 1],
  ])("asks for counts with %s: %s time(s)", async (_, params, times) => {
    const { api, hook } = mount(params as ListParams);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(api.sent("GET /tickets/counts")).toHaveLength(times);
    if (times === 0) expect(hook.result.current).toBeUndefined();
  });

  it("sends the list parameters less q, subject and order, and reads the answer", async () => {
    const { api, hook } = mount({ view: "all", contact: "a@b.test", order: "sender", tag: "vip" } as ListParams);
    await waitFor(() => expect(hook.result.current?.total).toBe(1234));
    expect(Object.fromEntries(api.sent("GET /tickets/counts")[0]!.query)).toEqual({ view: "all", contact: "a@b.test", tag: "vip" });
    expect(hook.result.current?.unsorted).toBe(3);
    expect(hook.result.current?.byGroup.get("g1")).toBe(5);
  });

  it.each([1, 2])("asks again 1 s after the last ticket-list success, matched by the key's first element (%s readers)", async (users) => {
    vi.useFakeTimers();
    const { api, client } = mount({ view: "all", stage: "active" }, users);
    await vi.advanceTimersByTimeAsync(0);
    expect(api.sent("GET /tickets/counts")).toHaveLength(1);
    const succeed = (key: unknown[]) => client.fetchQuery({ queryKey: key, queryFn: async () => ({ items: [] }), staleTime: 0 });

    await act(() => succeed(["/tickets", { view: "all" }, "pages"]));
    await vi.advanceTimersByTimeAsync(600);
    await act(() => succeed(["/tickets", { view: "mine" }, "pages"]));
    await vi.advanceTimersByTimeAsync(999);
    expect(api.sent("GET /tickets/counts")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(api.sent("GET /tickets/counts")).toHaveLength(2);

    // Keys that only begin with the same text do not count.
    await act(() => succeed(["/tickets/viewing"]));
    await act(() => succeed(["/tickets/t1"]));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(api.sent("GET /tickets/counts")).toHaveLength(2);
  });
});

function listApi(pages: Record<string, { items: unknown[]; next_cursor: string | null }>, delay?: Promise<void>) {
  return fakeApi({
    "GET /tickets": async (request) => {
      if (delay) await delay;
      const cursor = request.query.get("cursor") ?? "";
      const key = `${request.query.get("view")}:${cursor}`;
      return { body: pages[key] ?? { items: [], next_cursor: null } };
    },
    "GET /tickets/counts": { body: counts },
    "GET /ticket-groups": { body: { groups: [{ id: "g1", parent_id: null, position: 0, name: "Support", color: null }] } },
    "GET /users": { body: { users: [{ id: "u1", name: "Mira Kowalski", email: "mira@x.test", role: "agent" }] } },
  });
}

const cursors = (api: ReturnType<typeof fakeApi>) => [...new Set(api.sent("GET /tickets").map((request) => request.query.get("cursor")))];

function showList(search: Record<string, unknown>, onSelect = vi.fn()) {
  return renderAt(
    (raw) => <TicketList state={validateInboxSearch(raw)} onStatus={vi.fn()} onOrder={vi.fn()} onSelect={onSelect} />,
    { path: `/?${new URLSearchParams(search as Record<string, string>).toString()}` },
  );
}

describe("ticket list", () => {
  it("pages with the button where there are no observers and stops after the last page", async () => {
    const first = Array.from({ length: 3 }, (_, i) => summary({ subject: `First ${i}` }));
    const second = [summary({ subject: "Second 0" })];
    const api = listApi({ "all:": { items: first, next_cursor: "p2" }, "all:p2": { items: second, next_cursor: null } });
    showList({ view: "all" });
    expect(await screen.findByText("First 0")).toBeInTheDocument();
    expect(api.sent("GET /tickets")[0]!.query.get("limit")).toBe("50");
    fireEvent.click(screen.getByRole("button", { name: "Load more" }));
    expect(await screen.findByText("Second 0")).toBeInTheDocument();
    // Strict mode may ask for the first page twice; each cursor is asked for once.
    expect(cursors(api)).toEqual([null, "p2"]);
    expect(screen.queryByRole("button", { name: "Load more" })).not.toBeInTheDocument();
    expect(screen.getByTitle("Tickets in the list: 1,234")).toHaveTextContent("1,234");
  });

  it("asks for the next page again after each page while the end stays in view", async () => {
    const observers: Array<{ callback: IntersectionObserverCallback; options?: IntersectionObserverInit }> = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
          observers.push({ callback, options });
          // The sentinel is in view at once: the list is shorter than its area.
          queueMicrotask(() => callback([{ isIntersecting: true } as IntersectionObserverEntry], this as unknown as IntersectionObserver));
        }
        observe() {}
        disconnect() {}
      },
    );
    const api = listApi({
      "all:": { items: [summary({ subject: "A" })], next_cursor: "p2" },
      "all:p2": { items: [summary({ subject: "B" })], next_cursor: "p3" },
      "all:p3": { items: [summary({ subject: "C" })], next_cursor: null },
    });
    showList({ view: "all" });
    expect(await screen.findByText("C")).toBeInTheDocument();
    expect(cursors(api)).toEqual([null, "p2", "p3"]);
    expect(observers[0]!.options?.rootMargin).toBe("0px 0px 300px 0px");
  });

  it("draws a long list in steps until every row is there, and pages only after that", async () => {
    const many = Array.from({ length: 130 }, (_, i) => summary({ subject: `Many ${i}` }));
    const api = listApi({ "all:": { items: many, next_cursor: "p2" }, "all:p2": { items: [summary({ subject: "After" })], next_cursor: null } });
    showList({ view: "all" });
    await screen.findByText("Many 0");
    await waitFor(() => expect(document.querySelectorAll("[data-ticket-row]")).toHaveLength(130), { timeout: 10_000 });
    expect(cursors(api)).toEqual([null]);
    fireEvent.click(await screen.findByRole("button", { name: "Load more" }));
    expect(await screen.findByText("After")).toBeInTheDocument();
  }, 20_000);

  it("keeps the old list while a new one loads", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const api = listApi({ "all:": { items: [summary({ subject: "Everything" })], next_cursor: null } });
    const { router } = showList({ view: "all" });
    expect(await screen.findByText("Everything")).toBeInTheDocument();
    api.set("GET /tickets", async () => {
      await gate;
      return { body: { items: [summary({ subject: "Only mine" })], next_cursor: null } };
    });
    await act(() => goTo(router, { view: "mine" }));
    expect(screen.getByText("Everything")).toBeInTheDocument();
    expect(screen.getByText("Mine")).toBeInTheDocument();
    release();
    expect(await screen.findByText("Only mine")).toBeInTheDocument();
    expect(screen.queryByText("Everything")).not.toBeInTheDocument();
  });

  it("shows the error with a retry that loads again", async () => {
    const api = listApi({});
    api.set("GET /tickets", { status: 503, body: { code: "search_unavailable" } });
    showList({ view: "all", q: "x" });
    expect(await screen.findByText("Search is temporarily unavailable. Try again in a few seconds.")).toBeInTheDocument();
    api.set("GET /tickets", { body: { items: [summary({ subject: "Back again" })], next_cursor: null } });
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByText("Back again")).toBeInTheDocument();
  });

  it("draws rows with their cells, badges and month headings, and opens a row on a click", async () => {
    const onSelect = vi.fn();
    const now = Date.now();
    const rows = [
      summary({
        subject: "Refund please",
        unread: true,
        status: "new",
        assignee_id: "u1",
        group_id: "g1",
        priority: "urgent",
        newsletter: "list_id",
        has_attachments: true,
        attachments_bytes: 2048,
        last_from: "anna@shop.test",
        last_from_name: "Anna",
        sla_due_at: new Date(now + 59 * 60_000).toISOString(),
        updated_at: "2024-03-20T10:00:00Z",
      }),
      summary({ subject: null, status: "pending", last_from: null, updated_at: "2024-03-02T10:00:00Z", sla_due_at: new Date(now - (2 * 1440 + 180) * 60_000).toISOString() }),
      summary({ subject: "Old", status: "resolved", assignee_id: "u9", updated_at: "2024-02-02T10:00:00Z" }),
    ];
    listApi({ "all:": { items: rows, next_cursor: null } });
    showList({ view: "all" }, onSelect);
    const first = (await screen.findByText("Refund please")).closest("[data-ticket-row]") as HTMLElement;
    expect(within(first).getByRole("img", { name: "In progress, unread" })).toBeInTheDocument();
    expect(within(first).getByRole("img", { name: "Has attachments" })).toBeInTheDocument();
    expect(within(first).getByText("Anna <anna@shop.test>")).toBeInTheDocument();
    expect(within(first).getByText("Newsletter")).toBeInTheDocument();
    expect(within(first).getByText("Urgent")).toBeInTheDocument();
    expect(within(first).getAllByText("Support").length).toBeGreaterThan(0);
    expect(within(first).getByText("2 KB")).toBeInTheDocument();
    expect(first.querySelector("[data-sla]")).toHaveAttribute("data-sla", "soon");
    expect((await within(first).findAllByText("Mira Kowalski")).length).toBeGreaterThan(0);

    const second = screen.getByText("(no subject)").closest("[data-ticket-row]") as HTMLElement;
    expect(second).toHaveAttribute("data-overdue");
    expect(within(second).getByText("2 days 3 hr overdue")).toBeInTheDocument();
    expect(within(second).getByText("Unknown sender")).toBeInTheDocument();
    expect(within(second).getByRole("img", { name: "unassigned" })).toBeInTheDocument();
    expect(within(second).getByRole("img", { name: /^SLA deadline passed/ })).toBeInTheDocument();

    const third = screen.getByText("Old").closest("[data-ticket-row]") as HTMLElement;
    expect(within(third).getByRole("img", { name: "Resolved" })).toBeInTheDocument();
    expect(within(third).getAllByText("a colleague").length).toBeGreaterThan(0);

    expect([...document.querySelectorAll("[data-month]")].map((node) => node.textContent)).toEqual(["March 2024", "February 2024"]);
    fireEvent.click(first);
    expect(onSelect).toHaveBeenCalledWith(rows[0]!.id);
  });

  it("opens the list's one menu from a row's button, which closes it again, and from a row's right mouse button", async () => {
    const rows = [summary({ subject: "First" }), summary({ subject: "Second" })];
    listApi({ "all:": { items: rows, next_cursor: null } });
    renderAt(
      (raw) => <TicketList state={validateInboxSearch(raw)} viewer={{ id: "u1", role: "admin" }} onStatus={vi.fn()} onOrder={vi.fn()} onSelect={vi.fn()} />,
      { path: "/?view=all" },
    );
    const first = await screen.findByRole("button", { name: `Actions for ticket #${rows[0]!.number}` });
    const second = screen.getByRole("button", { name: `Actions for ticket #${rows[1]!.number}` });
    expect(first).toHaveAttribute("aria-haspopup", "menu");
    expect(first).toHaveAttribute("aria-expanded", "false");

    fireEvent.click(first);
    expect(await screen.findByRole("menu")).toBeInTheDocument();
    expect(await screen.findByRole("menuitem", { name: "Copy link" })).toBeInTheDocument();
    expect(first).toHaveAttribute("aria-expanded", "true");
    expect(second).toHaveAttribute("aria-expanded", "false");
    // Its own button closes the menu rather than opening it again.
    fireEvent.pointerDown(first);
    fireEvent.click(first);
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(first).toHaveAttribute("aria-expanded", "false");

    // The right mouse button opens the same menu below that row's button.
    const row = screen.getByText("Second").closest("[data-ticket-row]") as HTMLElement;
    fireEvent.contextMenu(row);
    expect(await screen.findByRole("menu")).toBeInTheDocument();
    expect(second).toHaveAttribute("aria-expanded", "true");
    expect(first).toHaveAttribute("aria-expanded", "false");
    expect(document.querySelectorAll('[role="menu"]')).toHaveLength(1);
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());

    // As on a menu button, the arrow keys open it as well.
    fireEvent.keyDown(first, { key: "ArrowDown" });
    expect(await screen.findByRole("menu")).toBeInTheDocument();
    expect(first).toHaveAttribute("aria-expanded", "true");
  });

  it.each([
    ["the view's own order", { order: "subject" }, {}, 0],
    ["an order of the search over the view's", { order: "subject" }, { order: "updated" }, 2],
    ["no order at all", {}, {}, 2],
  ])("puts month headings by the order the list is sorted by: %s", async (_, conditions, search, headings) => {
    const api = listApi({
      "all:": { items: [summary({ subject: "March", updated_at: "2024-03-20T10:00:00Z" }), summary({ subject: "February", updated_at: "2024-02-02T10:00:00Z" })], next_cursor: null },
    });
    renderAt((raw) => <TicketList state={validateInboxSearch(raw)} conditions={conditions} onStatus={vi.fn()} onOrder={vi.fn()} onSelect={vi.fn()} />, {
      path: `/?${new URLSearchParams({ view: "all", ...search }).toString()}`,
    });
    expect(await screen.findByText("February")).toBeInTheDocument();
    expect(api.sent("GET /tickets")[0]!.query.get("order")).toBe((search as { order?: string }).order ?? (conditions as { order?: string }).order ?? null);
    expect(document.querySelectorAll("[data-month]")).toHaveLength(headings);
  });

  it("shows the trash line with the purge days and the deleting colleague", async () => {
    const purgeAt = new Date(Date.now() + 1.2 * 86_400_000).toISOString();
    listApi({
      "all:": {
        items: [summary({ subject: "Binned", trash: { deleted_by: "u1", purge_at: purgeAt } }), summary({ subject: "Binned too", trash: { deleted_by: "gone", purge_at: purgeAt } })],
        next_cursor: null,
      },
    });
    showList({ view: "all", trash: "1" });
    expect(await screen.findByText("Deleted by Mira Kowalski · purges in 2 days")).toBeInTheDocument();
    expect(screen.getByText("Deleted by Unknown user · purges in 2 days")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Trash" })).toBeInTheDocument();
  });

  it("offers the newsletters that are done when the newsletters in work are empty", async () => {
    const api = listApi({});
    api.set("GET /tickets/counts", (request) => ({ body: { ...counts, total: request.query.get("stage") === "done" ? 7 : 0 } }));
    const onStatus = vi.fn();
    renderAt((raw) => <TicketList state={validateInboxSearch(raw)} onStatus={onStatus} onOrder={vi.fn()} onSelect={vi.fn()} />, { path: "/?view=all&newsletters=1" });
    expect(await screen.findByText("No newsletters in work")).toBeInTheDocument();
    expect(screen.getByText("Resolved and closed newsletters here: 7.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Show all" }));
    expect(onStatus).toHaveBeenCalledWith("any");
  });
});

describe("the desktop's health report", () => {
  it("is sent once the first page of the ticket list has loaded", async () => {
    const stub = installShellStub({ results: { update_activity: null, update_healthy: null } });
    try {
      let release!: () => void;
      const gate = new Promise<void>((resolve) => (release = resolve));
      const api = listApi({ "all:": { items: [summary({ subject: "Healthy" })], next_cursor: null } }, gate);
      renderAt((raw) => (
        <>
          <UpdateReporter />
          <TicketList state={validateInboxSearch(raw)} onStatus={vi.fn()} onOrder={vi.fn()} onSelect={vi.fn()} />
        </>
      ));
      // Counts and groups answer first: they are not the ticket list.
      await waitFor(() => expect(api.sent("GET /tickets/counts").length).toBeGreaterThan(0));
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
      expect(stub.calls.filter((call) => call.command === "update_healthy")).toHaveLength(0);
      release();
      expect(await screen.findByText("Healthy")).toBeInTheDocument();
      await waitFor(() => expect(stub.calls.filter((call) => call.command === "update_healthy")).toHaveLength(1));
    } finally {
      stub.uninstall();
    }
  });
});
