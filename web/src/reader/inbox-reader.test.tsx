import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { initTexts } from "@/i18n";
import { InboxPage } from "@/inbox/page/inbox-page";
import { validateInboxSearch } from "@/inbox/state";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { InboxReader } from "./inbox-reader";
import { DETAILS_KEY } from "./ticket-reader";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  sessionStorage.clear();
});

/** A window whose width can cross the wide breakpoint while the page is shown. */
function resizableWindow(wide: boolean) {
  const listeners = new Set<() => void>();
  let matches = wide;
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return matches && query.includes("64rem");
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  }));
  return (next: boolean) =>
    act(() => {
      matches = next;
      for (const listener of [...listeners]) listener();
    });
}

const ticket = "00000000-0000-4000-8000-00000000a001";
const message = { id: "m1", direction: "in", from: "cust@example.com", from_name: "Customer", to: ["support@example.com"], cc: [], sent_at: "2026-03-02T10:00:00Z", has_attachments: false, body_text: "Where is my order?" };
const row = { id: ticket, number: 1001, version: 1, subject: "Order 5", status: "open", priority: "normal", unread: false, updated_at: "2026-03-02T10:00:00Z", last_from: "cust@example.com" };

function server() {
  return serve({
    "GET /auth/session": { body: { csrf_token: "c", stage: "active", user: { id: "u1", name: "Anna", email: "anna@example.com", role: "admin" } } },
    "GET /tickets": { body: { items: [row], next_cursor: null } },
    "GET /tickets/counts": { body: { total: 1, unsorted: 1, groups: [] } },
    "GET /mail-accounts": { body: { mail_accounts: [{ id: "m1", may_reply: true }] } },
    "GET /profiles/mine": { body: { rights: [{ right: "privacy.edit", scope: "all" }], formats: { forward: "text" } } },
    "GET /ticket-filters": { body: { filters: [] } },
    "GET /ticket-groups": { body: { groups: [] } },
    "GET /users": { body: { users: [] } },
    [`GET /tickets/${ticket}`]: { body: { ticket: { id: ticket, number: 1001, subject: "Order 5", status: "open", priority: "normal", tags: [], version: 1 }, messages: [message], permissions: ["reply", "assign"], outbox: [] } },
    [`PUT /tickets/${ticket}/read`]: { status: 204 },
    [`PUT /tickets/${ticket}/viewing`]: { status: 204 },
    [`GET /tickets/${ticket}/notes`]: { body: { items: [], next_cursor: null } },
    [`GET /tickets/${ticket}/drafts`]: { body: { items: [] } },
    [`GET /tickets/${ticket}/reply-templates`]: { body: { templates: [], variables: {}, recipients: { reply: { to: ["cust@example.com"], cc: [] } }, subject: { text: "Re: Order 5", marker: "[#1001]" } } },
    "GET /legal-holds": { body: { items: [] } },
  });
}

function showInbox() {
  return renderPage(
    (raw) => <InboxPage state={validateInboxSearch(raw)} me="u1" role="admin" onChange={() => {}} reader={InboxReader} />,
    { path: `/?view=all&ticket=${ticket}`, strict: false },
  );
}

const reader = () => document.querySelector<HTMLElement>("section[data-reader]")!;

describe("the reader across a change of layout", () => {
  it("keeps the typed note, tag and legal-hold reason, the open forward dialog with its text and the reply", async () => {
    const resize = resizableWindow(true);
    localStorage.setItem(DETAILS_KEY, "1");
    server();
    showInbox();
    const pane = within(await waitFor(() => {
      expect(reader()).not.toBeNull();
      return reader();
    }));
    await pane.findByRole("heading", { level: 2, name: "Order 5" });

    // Unsaved text in the reader's own forms.
    const fields = {
      note: await pane.findByRole("combobox", { name: "Internal note text" }),
      tag: await pane.findByRole("textbox", { name: "New tag" }),
      reason: await (async () => {
        fireEvent.click(await pane.findByRole("button", { name: "Hold ticket" }));
        return pane.getByRole("textbox", { name: "Reason" });
      })(),
    };
    const typed = { note: "Checked the warehouse, parcel left on Monday", tag: "late-deliv", reason: "Case 4 O 112/26" };
    for (const name of Object.keys(fields) as (keyof typeof fields)[]) fireEvent.change(fields[name], { target: { value: typed[name] } });

    // The reply window, with a half-written answer.
    fireEvent.click(pane.getByRole("button", { name: "Reply" }));
    const answer = await screen.findByRole("textbox", { name: "Reply text" });
    fireEvent.change(answer, { target: { value: "Your parcel is on its way." } });

    // A forward of the whole thread, half written.
    fireEvent.click(within(pane.getByRole("toolbar", { name: "Ticket actions" })).getByRole("button", { name: "Forward" }));
    const dialog = await screen.findByRole("dialog", { name: "Forward the whole thread" });
    fireEvent.change(within(dialog).getByRole("textbox", { name: "To" }), { target: { value: "boss@example.com" } });
    const comment = await within(dialog).findByRole("textbox", { name: "Comment" });
    fireEvent.change(comment, { target: { value: "Please have a look." } });

    for (const wide of [false, true]) {
      resize(wide);
      await waitFor(() => expect(document.querySelector(`[data-layout=${wide ? "wide" : "narrow"}]`)).not.toBeNull());
      // The same elements, still holding the text: nothing was mounted anew.
      for (const name of Object.keys(fields) as (keyof typeof fields)[]) {
        expect(fields[name]).toBeInTheDocument();
        expect(fields[name]).toHaveValue(typed[name]);
      }
      expect(answer).toBeInTheDocument();
      expect(answer).toHaveValue("Your parcel is on its way.");
      expect(screen.getByRole("dialog", { name: "Forward the whole thread" })).toBe(dialog);
      expect(within(dialog).getByRole("textbox", { name: "To" })).toHaveValue("boss@example.com");
      expect(comment).toHaveValue("Please have a look.");
      // Narrow windows give the reader its way back to the list.
      expect(within(reader()).queryByRole("button", { name: "Back to list" }) !== null).toBe(!wide);
    }
  });
});
