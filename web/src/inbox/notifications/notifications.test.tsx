import { fireEvent, screen, waitFor } from "@testing-library/react";
import { initTexts } from "@/i18n";
import { fakeApi, renderAt } from "../test-utils";
import { NotificationBell } from "./bell";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => vi.unstubAllGlobals());

const note = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  type: "mention",
  count: 1,
  read: false,
  ticket_id: null,
  ticket_number: null,
  object_type: "ticket",
  object_id: null,
  actor: { type: "user", id: "u1" },
  updated_at: "2024-03-10T10:00:00Z",
  ...extra,
});

const ticket = "0b6f3c1e-2a4d-4f8e-9c1b-7d5e6f708192";

function api(count: number, items: unknown[]) {
  return fakeApi({
    "GET /notifications/unread-count": { body: { count } },
    "GET /notifications": { body: { items, next_cursor: null, until: "2024-03-10T11:00:00Z" } },
    "POST /notifications/read": { status: 204 },
    "GET /users": { body: { users: [{ id: "u1", name: "Mira Kowalski", email: "m@x.test", role: "agent" }] } },
  });
}

describe("notification bell", () => {
  it.each([
    [120, "99+"],
    [99, "99"],
    [3, "3"],
  ])("shows %s unread as %s", async (count, text) => {
    api(count, []);
    renderAt(() => <NotificationBell />);
    const bell = await screen.findByRole("button", { name: `Notifications: ${count}` });
    expect(bell.querySelector("[data-badge]")).toHaveTextContent(text);
  });

  it("shows no badge for none", async () => {
    api(0, []);
    renderAt(() => <NotificationBell />);
    const bell = await screen.findByRole("button", { name: "Notifications: 0" });
    expect(bell.querySelector("[data-badge]")).toBeNull();
  });
});

describe("notifications panel", () => {
  it("lists notifications with actor and type, and closes on Escape", async () => {
    api(2, [note("n1", { count: 3, ticket_number: 1042 }), note("n2", { read: true, type: "weird", actor: { type: "rule" } })]);
    renderAt(() => <NotificationBell />);
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 2" }));
    expect(await screen.findByText("3 mentions · №1042")).toBeInTheDocument();
    expect(screen.getByText("1 notification")).toBeInTheDocument();
    expect(await screen.findByText(/^Mira Kowalski · /)).toBeInTheDocument();
    expect(screen.getByText(/^Rule · /)).toBeInTheDocument();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Notifications" })).not.toBeInTheDocument();
  });

  it("asks for unread ones only when the box is ticked", async () => {
    const server = api(1, [note("n1")]);
    renderAt(() => <NotificationBell />);
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    await screen.findByText("1 mention");
    fireEvent.click(screen.getByRole("checkbox", { name: "Unread" }));
    await waitFor(() => expect(server.sent("GET /notifications").some((request) => request.query.get("unread") === "true")).toBe(true));
    expect(server.sent("GET /notifications")[0]!.query.get("limit")).toBe("50");
  });

  it("marks all read up to the first page's until, with an idempotency key", async () => {
    const server = api(1, [note("n1")]);
    renderAt(() => <NotificationBell />);
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    await screen.findByText("1 mention");
    fireEvent.click(screen.getByRole("button", { name: "Mark all as read" }));
    await waitFor(() => expect(server.sent("POST /notifications/read")).toHaveLength(1));
    const sent = server.sent("POST /notifications/read")[0]!;
    expect(sent.body).toEqual({ until: "2024-03-10T11:00:00Z" });
    expect(sent.headers.get("Idempotency-Key")).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("shows its own text when marking fails", async () => {
    const server = api(1, [note("n1")]);
    server.set("POST /notifications/read", { status: 500, body: { code: "boom" } });
    renderAt(() => <NotificationBell />);
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    await screen.findByText("1 mention");
    fireEvent.click(screen.getByRole("button", { name: "Mark all as read" }));
    expect(await screen.findByText("Could not mark notifications as read")).toBeInTheDocument();
  });

  it("opens the ticket of a pressed notification and marks it read", async () => {
    const server = api(1, [note("n1", { ticket_id: ticket, ticket_number: 7 })]);
    const { router } = renderAt(() => <NotificationBell />, { path: "/elsewhere" });
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    fireEvent.click(await screen.findByText("1 mention · №7"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(router.state.location.search).toEqual({ view: "all", ticket });
    expect(server.sent("POST /notifications/read")[0]!.body).toEqual({ ids: ["n1"] });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it.each([
    [{ object_type: "mail_account", object_id: "m1", read: false }, "/settings/mailboxes"],
    [{ object_type: "webhook", object_id: "w1", read: true }, "/settings/webhooks"],
  ])("goes to the page of %j", async (extra, path) => {
    const server = api(1, [note("n1", extra)]);
    const { router } = renderAt(() => <NotificationBell />, { path: "/elsewhere" });
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    fireEvent.click(await screen.findByText("1 mention"));
    await waitFor(() => expect(router.state.location.pathname).toBe(path));
    expect(server.sent("POST /notifications/read")).toHaveLength(extra.read ? 0 : 1);
  });

  it("says so when the list fails", async () => {
    const server = api(1, []);
    server.set("GET /notifications", { status: 500, body: { code: "boom" } });
    renderAt(() => <NotificationBell />);
    fireEvent.click(await screen.findByRole("button", { name: "Notifications: 1" }));
    expect(await screen.findByText("Could not load notifications")).toBeInTheDocument();
  });
});
