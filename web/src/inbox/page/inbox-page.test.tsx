import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { announceTicketDeletion } from "@/app-shell/ticket-deleted";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { validateInboxSearch, type InboxState } from "../state";
import { fakeApi, goTo, renderAt, summary } from "../test-utils";
import { useTicketCounts } from "../list/queries";
import { InboxPage, type NavigationSlotProps } from "./inbox-page";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

function setWide(wide: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: wide && query.includes("64rem"),
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

const rows = [summary({ subject: "Alpha" }), summary({ subject: "Beta" }), summary({ subject: "Gamma" })];

function server(accounts: unknown[] = [{ id: "m1", may_reply: true }]) {
  return fakeApi({
    "GET /tickets": { body: { items: rows, next_cursor: null } },
    "GET /tickets/counts": { body: { total: 3, unsorted: 3, groups: [] } },
    "GET /mail-accounts": { body: { mail_accounts: accounts } },
    "GET /profiles/mine": { body: {} },
    "GET /ticket-filters": {
      body: {
        filters: [
          { id: "11111111-1111-4111-8111-111111111111", parent_id: null, position: 0, name: "", builtin: "all", icon: null, conditions: { view: "all" }, group_ids: [], group_policy: "keep", counted: false, highlight_unread: false },
          { id: "22222222-2222-4222-8222-222222222222", parent_id: null, position: 1, name: "", builtin: "mine", icon: null, conditions: { view: "mine" }, group_ids: [], group_policy: "keep", counted: false, highlight_unread: false },
        ],
      },
    },
    "GET /ticket-groups": { body: { groups: [] } },
    "GET /users": { body: { users: [] } },
  });
}

function showPage(path: string, role = "admin") {
  return renderAt((raw) => <Shown raw={raw} role={role} />, { path });
}

let navigateTo: ((state: InboxState) => void) | undefined;
function Shown({ raw, role }: { raw: Record<string, unknown>; role: string }) {
  return <InboxPage state={validateInboxSearch(raw)} me="u1" role={role} onChange={(next) => navigateTo?.(next)} />;
}

function bindNavigation(router: ReturnType<typeof renderAt>["router"]) {
  navigateTo = (state) => void goTo(router, state);
}

describe("inbox page", () => {
  it("lays out navigation, dividers, actions bar, list and reader in a wide window", async () => {
    setWide(true);
    server();
    const { router } = showPage("/?view=all");
    bindNavigation(router);
    expect(await screen.findByText("Alpha")).toBeInTheDocument();
    expect(document.querySelector("[data-layout=wide]")).not.toBeNull();
    expect(screen.getByRole("separator", { name: "Resize navigation panel" })).toHaveAttribute("aria-valuenow", "240");
    expect(screen.getByRole("separator", { name: "Resize the ticket list height" })).toBeInTheDocument();
    expect(document.querySelector("[data-actions-bar]")).not.toBeNull();
    expect(await screen.findByRole("button", { name: "Mine" })).toBeInTheDocument();
  });

  it("shows either the list or the open ticket in a narrow window", async () => {
    setWide(false);
    server();
    const { router } = showPage("/?view=all");
    bindNavigation(router);
    fireEvent.click((await screen.findByText("Beta")).closest("[data-ticket-row]")!);
    await waitFor(() => expect(router.state.location.search).toMatchObject({ ticket: rows[1]!.id }));
    // The list stays laid out under the ticket (hidden and inert), so that going back finds it where it was.
    const alpha = screen.getByText("Alpha");
    expect(alpha.closest("[inert]")).not.toBeNull();
    expect(screen.queryByRole("separator")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all" }));
    expect(screen.getByText("Alpha")).toBe(alpha);
    expect(alpha.closest("[inert]")).toBeNull();
  });

  it("folds the groups and saved searches behind a button in a narrow window", async () => {
    setWide(false);
    server();
    renderAt(() => <InboxPage state={{ view: "all" }} me="u1" role="admin" onChange={vi.fn()} navigationMore={() => <p>Groups go here</p>} />);
    const fold = await screen.findByRole("button", { name: "Groups and saved searches" });
    expect(screen.getByText("Groups go here")).not.toBeVisible();
    fireEvent.click(fold);
    expect(fold).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByText("Groups go here")).toBeVisible();
  });

  it("hands the groups slot the list's parameters for its counts and applies its selection", async () => {
    setWide(true);
    server();
    const group = "44444444-4444-4444-8444-444444444444";
    function CountingSlot({ countsParams, onGroups }: NavigationSlotProps) {
      const counts = useTicketCounts(countsParams ?? {}, countsParams !== undefined);
      return (
        <button type="button" onClick={() => onGroups(group)}>
          Support {counts?.total}
        </button>
      );
    }
    const { router } = renderAt((raw) => (
      <InboxPage
        state={validateInboxSearch(raw)}
        me="u1"
        role="admin"
        onChange={(next) => navigateTo?.(next)}
        navigationMore={CountingSlot}
      />
    ), { path: `/?view=all&tag=vip&ticket=${rows[0]!.id}&done=1` });
    bindNavigation(router);
    fireEvent.click(await screen.findByRole("button", { name: "Support 3" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", groups: group, done: true }));
  });

  it("hands the open ticket and its callbacks to the reader, and the search box its filters", async () => {
    setWide(true);
    server();
    const { router } = renderAt((raw) => (
      <InboxPage
        state={validateInboxSearch(raw)}
        me="u1"
        role="admin"
        onChange={(next) => navigateTo?.(next)}
        reader={({ ticket, callbacks, replyRequest }) => (
          <section>
            <p>Reading {ticket} ({replyRequest})</p>
            <button type="button" onClick={callbacks.next}>Next</button>
            <button type="button" onClick={callbacks.removed}>Trashed</button>
          </section>
        )}
        searchBox={({ state, onSearch }) => (
          <button type="button" onClick={() => onSearch({ q: "refund" })}>
            Search in {state.view}
          </button>
        )}
      />
    ), { path: `/?view=all&ticket=${rows[0]!.id}` });
    bindNavigation(router);
    expect(await screen.findByText(`Reading ${rows[0]!.id} (0)`)).toBeInTheDocument();
    await screen.findByText("Alpha");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", ticket: rows[1]!.id }));
    fireEvent.click(screen.getByRole("button", { name: "Trashed" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", ticket: rows[2]!.id }));
    fireEvent.click(screen.getByRole("button", { name: "Search in all" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", q: "refund" }));
  });

  it.each([
    ["the next one", 1, 2],
    ["the one before at the end", 2, 1],
  ])("moves to %s when a colleague deletes the open ticket, with a notice", async (_, open, next) => {
    setWide(true);
    server();
    const { router, queryClient } = showPage(`/?view=all&ticket=${rows[open]!.id}`);
    bindNavigation(router);
    await screen.findByText("Alpha");
    // The cache drops the ticket before the deletion is announced.
    act(() => {
      queryClient.setQueriesData({ queryKey: ["/tickets"] }, (data: unknown) => {
        const pages = (data as { pages: Array<{ items: Array<{ id: string }> }> }).pages;
        return { ...(data as object), pages: pages.map((page) => ({ ...page, items: page.items.filter((row) => row.id !== rows[open]!.id) })) };
      });
      announceTicketDeletion(rows[open]!.id);
    });
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", ticket: rows[next]!.id }));
    expect(toast.snapshot().map((entry) => entry.message)).toEqual(["Ticket deleted"]);
  });

  it("ignores the deletion of a ticket that is not open", async () => {
    setWide(true);
    server();
    const { router } = showPage(`/?view=all&ticket=${rows[0]!.id}`);
    bindNavigation(router);
    await screen.findByText("Alpha");
    act(() => announceTicketDeletion(rows[2]!.id));
    expect(router.state.location.search).toEqual({ view: "all", ticket: rows[0]!.id });
    expect(toast.snapshot()).toEqual([]);
  });

  it("changes the status without the open ticket and sorts through the search", async () => {
    setWide(true);
    server();
    const { router } = showPage(`/?view=all&ticket=${rows[0]!.id}&q=refund`);
    bindNavigation(router);
    await screen.findByText("Alpha");
    const order = within(screen.getByRole("group", { name: "Result order" }));
    fireEvent.click(order.getByRole("button", { name: "By sender" }));
    await waitFor(() => expect(router.state.location.search).toEqual({ view: "all", q: "refund", order: "sender" }));
  });

  it("names the list after the saved search in effect and marks no view", async () => {
    setWide(true);
    const api = server();
    const saved = "33333333-3333-4333-8333-333333333333";
    api.set(`GET /saved-searches/${saved}`, { body: { id: saved, name: "Refunds this week", query: { view: "mine", stage: "active" } } });
    const { router } = showPage(`/?view=mine&saved=${saved}`);
    bindNavigation(router);
    expect(await screen.findByRole("heading", { name: "Refunds this week" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Mine" })).not.toHaveAttribute("aria-current");
  });

  it.each([true, false])("shows the getting-started screen beside the navigation to mailbox editors of a company without mailboxes (wide %s)", async (wide) => {
    setWide(wide);
    server([]);
    showPage("/?view=all");
    expect(await screen.findByRole("heading", { name: "Welcome to Brindlecast" })).toBeInTheDocument();
    // Only the main area gives way: the ticket lists stay, the list and the reader go.
    expect(await screen.findByRole("button", { name: "Mine" })).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Ticket lists" })).toBeInTheDocument();
    expect(screen.queryByRole("separator", { name: "Resize the ticket list height" })).not.toBeInTheDocument();
    expect(document.querySelector("[data-actions-bar]")).toBeNull();
    expect(document.querySelector("[data-reader]")).toBeNull();
    expect(screen.queryByText("Alpha")).not.toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Connect mailbox" })).toHaveAttribute("href", "/settings/mailboxes/new");
    expect(screen.getByRole("link", { name: "Invite" })).toHaveAttribute("href", "/settings/people");
    expect(screen.getByRole("link", { name: "Set up signature" })).toHaveAttribute("href", "/settings/signatures");
  });

  it("keeps the inbox for people who cannot edit mailboxes", async () => {
    setWide(true);
    server([]);
    showPage("/?view=all", "auditor");
    expect(await screen.findByText("Alpha")).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Welcome to Brindlecast" })).not.toBeInTheDocument();
  });
});
