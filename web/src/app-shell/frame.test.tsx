import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import type { DownloadNotice, DownloadsBridge } from "@/desktop";
import { i18n } from "@/i18n";
import { RouterProvider, createMemoryHistory, createRootRoute, createRoute, createRouter } from "@tanstack/react-router";
import { DownloadNotices, NotFoundPage, RootLayout } from "@/start/root";
import type { SessionUser } from "@/start/session";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve, type Script, type Server } from "@/test/server";
import { AppNavigation } from "./navigation";
import { SessionGate } from "./session-gate";
import { SettingsFrame } from "./settings-frame";
import { toast } from "./toast";
import { Toaster, toastLink } from "./toaster";

let client: QueryClient;

setUpAppTests((fresh) => (client = fresh));

/** Renders `page` at every address but "/login", which shows a stand-in sign-in page. */
const renderAt = (address: string, page: ReactNode) =>
  renderPage(page, { path: address, queryClient: client, strict: false, signInPage: <p>sign-in page</p> });

const person = (role: string): SessionUser => ({ id: `u-${role}`, name: "Ann Lee", email: "ann@example.test", role });

const session = (stage: string) => ({
  status: 200,
  body: { csrf_token: "c", stage, user: person("agent") },
});

describe("SessionGate", () => {
  it("sends a signed-out person to the sign-in page with the address to come back to", async () => {
    serve({ "GET /auth/session": { status: 401, body: { code: "unauthenticated" } } }, { timerTurn: true });
    const { router } = renderAt("/contacts?q=anna&view=2", <SessionGate>{() => <p>inside</p>}</SessionGate>);
    await screen.findByText("sign-in page");
    expect(router.state.location.pathname).toBe("/login");
    expect(router.state.location.search).toEqual({ redirect: "/contacts?q=anna&view=2" });
    expect(router.history.length).toBe(1);
    expect(screen.queryByText("inside")).toBeNull();
  });

  it("treats a session that still needs its second factor as not signed in", async () => {
    serve({ "GET /auth/session": session("totp_required") }, { timerTurn: true });
    const { router } = renderAt("/settings/people", <SessionGate>{() => <p>inside</p>}</SessionGate>);
    await screen.findByText("sign-in page");
    expect(router.state.location.search).toEqual({ redirect: "/settings/people" });
  });

  it("shows a spinner while the session loads, then the children with the person", async () => {
    let answer!: () => void;
    serve({ "GET /auth/session": () => new Promise((resolve) => (answer = () => resolve(session("active")))) }, { timerTurn: true });
    const view = renderAt("/contacts", <SessionGate>{(user) => <p>inside as {user.name}</p>}</SessionGate>);
    await waitFor(() => expect(answer).toBeTypeOf("function"));
    expect(view.container.querySelector('[data-slot="spinner"]')).not.toBeNull();
    expect(screen.queryByText(/inside/)).toBeNull();
    answer();
    await screen.findByText("inside as Ann Lee");
  });
});

/** A server that knows the person's profile (404: none) and the AI status. */
function rightsServer({ rights, ai }: { rights?: { right: string; scope: string }[]; ai?: boolean } = {}): Server {
  const routes: Script = {
    "GET /auth/company": { status: 200, body: { id: "c1", name: "Northwind" } },
    "GET /ai/status": { status: 200, body: { enabled: ai === true, available: true, legal_check: true } },
    "GET /notifications/unread-count": { status: 200, body: { count: 0 } },
  };
  if (rights) routes["GET /profiles/mine"] = { status: 200, body: { id: "p1", name: "Custom", rights } };
  return serve(routes, { timerTurn: true });
}

describe("navigation", () => {
  const sections = () =>
    within(screen.getByRole("navigation", { name: "Sections" }))
      .getAllByRole("link")
      .map((link) => [link.textContent, link.getAttribute("href")]);

  it.each([
    {
      role: "admin",
      ai: true,
      links: [
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
        ["Arbiscan", "/legal-check"],
        ["Settings", "/settings/mailboxes"],
      ],
    },
    {
      role: "admin",
      ai: false,
      links: [
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
        ["Settings", "/settings/mailboxes"],
      ],
    },
    {
      role: "agent",
      ai: true,
      links: [
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
      ],
    },
    {
      role: "team_lead",
      ai: true,
      links: [
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
        ["Settings", "/settings/newsletters"],
      ],
    },
    {
      role: "auditor",
      ai: true,
      links: [
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
        ["Settings", "/settings/archive"],
      ],
    },
  ])("$role (AI $ai) sees its sections", async ({ role, ai, links }) => {
    const server = rightsServer({ ai });
    renderAt("/contacts", <AppNavigation user={person(role)} onSignedOut={() => {}} />);
    await waitFor(() => expect(sections()).toEqual(links));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(sections()).toEqual(links);
    // Only people holding legal_check.use ask whether Arbiscan is on.
    expect(server.count("GET /ai/status")).toBe(role === "admin" ? 1 : 0);
  });

  it("follows the profile's rights: Arbiscan and Settings for an agent granted them", async () => {
    rightsServer({ ai: true, rights: [grantAll("legal_check.use"), grantAll("sla.edit")] });
    renderAt("/", <AppNavigation user={person("agent")} onSignedOut={() => {}} />);
    await waitFor(() =>
      expect(sections()).toEqual([
        ["Tickets", "/?view=all"],
        ["Contacts", "/contacts"],
        ["Notes & files", "/workspace"],
        ["Arbiscan", "/legal-check"],
        ["Settings", "/settings/sla"],
      ]),
    );
  });

  it.each([
    { address: "/?view=mine", current: "Tickets" },
    { address: "/contacts?q=x", current: "Contacts" },
    { address: "/workspace", current: "Notes & files" },
    { address: "/settings/people", current: "Settings" },
    { address: "/account", current: undefined },
  ])("at $address the current section is $current", async ({ address, current }) => {
    rightsServer();
    renderAt(address, <AppNavigation user={person("admin")} onSignedOut={() => {}} />);
    const nav = await screen.findByRole("navigation", { name: "Sections" });
    await within(nav).findByRole("link", { name: "Settings" });
    const marked = within(nav)
      .getAllByRole("link")
      .filter((link) => link.getAttribute("aria-current") === "page")
      .map((link) => link.textContent);
    expect(marked).toEqual(current === undefined ? [] : [current]);
  });

  it("the user menu shows the person and the company, and signs out", async () => {
    const server = rightsServer();
    server.set("POST /auth/logout", { status: 204 });
    const onSignedOut = vi.fn();
    const user = userEvent.setup();
    renderAt("/contacts", <AppNavigation user={person("team_lead")} onSignedOut={onSignedOut} />);
    const trigger = await screen.findByRole("button", { name: "User menu for Ann Lee" });
    expect(trigger).toHaveTextContent("AL");
    expect(trigger).toHaveTextContent("Team lead");
    await user.click(trigger);
    const menu = await screen.findByRole("menu");
    expect(menu).toHaveTextContent("ann@example.test");
    await within(menu).findByText("Company: Northwind");
    await user.click(within(menu).getByRole("menuitem", { name: "Sign out" }));
    await waitFor(() => expect(onSignedOut).toHaveBeenCalledTimes(1));
    expect(server.count("POST /auth/logout")).toBe(1);
    expect(sessionStorage.getItem("corvane.signed-out")).toBe("1");
  });
});

function grantAll(right: string) {
  return { right, scope: "all" };
}

describe("SettingsFrame", () => {
  const frameAt = (address: string, role: string, rights?: { right: string; scope: string }[]) => {
    rightsServer({ rights });
    return renderAt(address, (
      <SettingsFrame user={person(role)}>
        <p>page content</p>
      </SettingsFrame>
    ));
  };
  const notGranted = "This section takes a profile right you do not have. Ask your company's administrator.";
  const menuLinks = () =>
    within(screen.getByRole("navigation", { name: "Settings" }))
      .getAllByRole("link")
      .map((link) => link.textContent);

  it("shows an administrator the whole menu and the page, marking it current", async () => {
    frameAt("/settings/sla", "admin");
    await screen.findByText("page content");
    expect(menuLinks()).toHaveLength(18);
    expect(screen.getByRole("link", { name: "SLA" })).toHaveAttribute("aria-current", "page");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows an agent without rights only the alert", async () => {
    frameAt("/settings/company", "agent");
    expect(await screen.findByRole("alert")).toHaveTextContent(notGranted);
    expect(screen.queryByRole("navigation", { name: "Settings" })).toBeNull();
    expect(screen.queryByText("page content")).toBeNull();
  });

  it("shows a team lead the pages they may open and the alert in place of one they may not", async () => {
    frameAt("/settings/company", "team_lead");
    expect(await screen.findByRole("alert")).toHaveTextContent(notGranted);
    expect(menuLinks()).toEqual(["Newsletters"]);
    expect(screen.getByRole("navigation", { name: "Settings" })).toHaveTextContent("Mail");
    expect(screen.queryByText("page content")).toBeNull();
  });

  it("opens the archive to an auditor", async () => {
    frameAt("/settings/archive", "auditor");
    await screen.findByText("page content");
    expect(menuLinks()).toEqual(["Archive"]);
  });

  it("limits an administrator to the profile's list", async () => {
    frameAt("/settings/company", "admin", [grantAll("mailboxes.edit")]);
    expect(await screen.findByRole("alert")).toHaveTextContent(notGranted);
    expect(menuLinks()).toEqual(["Mailboxes"]);
  });

  it.each([
    { role: "admin", rights: undefined, shown: true },
    { role: "agent", rights: [grantAll("mailboxes.edit")], shown: false },
  ])("a page outside the menu needs tenant.edit ($role)", async ({ role, rights, shown }) => {
    frameAt("/settings/mailboxes/new", role, rights);
    if (shown) await screen.findByText("page content");
    else expect(await screen.findByRole("alert")).toHaveTextContent(notGranted);
  });
});

describe("Toaster", () => {
  it.each([
    ["a path of the application", "/workspace?tab=files", "/workspace?tab=files"],
    ["https", "https://desk.example/report", "https://desk.example/report"],
    ["mailto", "mailto:ann@example.test", "mailto:ann@example.test"],
    ["a script address", "javascript:alert(1)", undefined],
    ["a data address", "data:text/html,<b>x</b>", undefined],
    ["another host without scheme", "//evil.example/x", undefined],
    ["a backslash path", "/\\evil.example", undefined],
    ["a relative path", "workspace", undefined],
  ])("a link action to %s: %s is %s", (_, href, expected) => {
    expect(toastLink(href)).toBe(expected);
  });

  it("is mounted at the root: a signed-out page shows its toasts", async () => {
    const root = createRootRoute({ component: RootLayout });
    const signInPage = createRoute({ getParentRoute: () => root, path: "/login", component: () => <p>sign-in page</p> });
    const router = createRouter({ routeTree: root.addChildren([signInPage]), history: createMemoryHistory({ initialEntries: ["/login"] }) });
    render(<RouterProvider router={router} />);
    await screen.findByText("sign-in page");
    act(() => void toast.error("Could not reach the server."));
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not reach the server.");
  });

  it("shows a refused link action as a button that still runs", () => {
    render(<Toaster />);
    const run = vi.fn();
    act(() => void toast.info("Report ready", { action: { label: "Open", run, href: "javascript:alert(1)" } }));
    expect(screen.queryByRole("link", { name: "Open" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a plain click on an in-app address", "/?ticket=t1", {}, true],
    ["a click with Ctrl on an in-app address", "/?ticket=t1", { ctrlKey: true }, false],
    ["a plain click on an outside address", "https://desk.example/report", {}, false],
  ])("%s runs the action; only a plain click on an in-app address stays in the page", (_, href, modifiers, prevented) => {
    render(<Toaster />);
    const run = vi.fn();
    act(() => void toast.info("Opened ticket #7", { action: { label: "Open ticket", run, href } }));
    const link = screen.getByRole("link", { name: "Open ticket" });
    expect(fireEvent.click(link, { button: 0, ...modifiers })).toBe(!prevented);
    expect(run).toHaveBeenCalledTimes(1);
  });

  const ctrlZ = (target: Element = document.body, extra: KeyboardEventInit = {}) =>
    fireEvent.keyDown(target, { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true, ...extra });

  function renderToaster() {
    return render(
      <>
        <Toaster />
        <input aria-label="field" />
      </>,
    );
  }

  it("undoes the newest toast's action with Ctrl+Z, skipping link actions and typing targets", async () => {
    renderToaster();
    const older = vi.fn();
    const newer = vi.fn();
    act(() => {
      toast.success("Moved", { id: "older", action: { label: "Undo", run: older } });
      toast.success("Archived", { id: "newer", action: { label: "Undo", run: newer, shortcut: "Ctrl+Z" } });
      toast.info("Report ready", { id: "link", action: { label: "Open", run: () => {}, href: "/workspace" } });
    });
    expect(screen.getByRole("button", { name: "Undo (Ctrl+Z)" })).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Open" })).toHaveAttribute("href", "/workspace");

    ctrlZ(screen.getByRole("textbox", { name: "field" }));
    ctrlZ(document.body, { shiftKey: true });
    ctrlZ(document.body, { altKey: true });
    ctrlZ(document.body, { ctrlKey: false });
    expect(newer).not.toHaveBeenCalled();

    const event = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(newer).toHaveBeenCalledTimes(1);
    expect(older).not.toHaveBeenCalled();
    expect(toast.snapshot().map((entry) => entry.id)).toEqual(["older", "link"]);

    act(() => void ctrlZ());
    expect(older).toHaveBeenCalledTimes(1);
    const untouched = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(untouched));
    expect(untouched.defaultPrevented).toBe(false);
  });

  it("does not act on a key press that was already handled", () => {
    renderToaster();
    const run = vi.fn();
    act(() => void toast.success("Deleted", { action: { label: "Undo", run } }));
    const stop = (event: Event) => event.preventDefault();
    document.body.addEventListener("keydown", stop);
    act(() => void ctrlZ());
    document.body.removeEventListener("keydown", stop);
    expect(run).not.toHaveBeenCalled();
  });

  it("announces errors assertively and the rest politely, in a region named Notifications, with a close button", async () => {
    renderToaster();
    act(() => {
      toast.error("Not saved", { id: "e", description: "Try later" });
      toast.success("Saved", { id: "s" });
    });
    expect(screen.getByRole("region", { name: "Notifications" })).toBeInTheDocument();
    expect(screen.getAllByRole("alert").some((node) => node.textContent?.includes("Not saved"))).toBe(true);
    expect(screen.getAllByRole("status").some((node) => node.textContent?.includes("Saved"))).toBe(true);
    expect(screen.getByText("Try later")).toBeInTheDocument();
    const closers = screen.getAllByRole("button", { name: "Dismiss notification" });
    expect(closers).toHaveLength(2);
    act(() => closers[0]!.click());
    await waitFor(() => expect(toast.snapshot().map((entry) => entry.id)).toEqual(["s"]));
  });
});

describe("Toaster timing", () => {
  it("draws a progress line only for a toast that ends by itself, over its duration", () => {
    const view = render(<Toaster />);
    act(() => {
      toast.success("Saved", { id: "s" });
      toast.error("Failed", { id: "e" });
    });
    const bars = view.baseElement.querySelectorAll<HTMLElement>('[data-slot="toast-bar"]');
    expect(bars).toHaveLength(1);
    expect(bars[0]!.style.animationDuration).toBe("5000ms");
    expect(bars[0]!.closest('[data-kind]')).toHaveAttribute("data-kind", "success");
  });

  it("tells the window it lost or got the focus when the page is hidden or shown", () => {
    render(<Toaster />);
    const seen: string[] = [];
    const note = (event: Event) => seen.push(event.type);
    window.addEventListener("blur", note);
    window.addEventListener("focus", note);
    const hidden = vi.spyOn(document, "hidden", "get");
    hidden.mockReturnValue(true);
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    hidden.mockReturnValue(false);
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    window.removeEventListener("blur", note);
    window.removeEventListener("focus", note);
    hidden.mockRestore();
    expect(seen).toEqual(["blur", "focus"]);
  });
});

describe("DownloadNotices", () => {
  function fakeDownloads() {
    let handler: ((notice: DownloadNotice) => void) | undefined;
    const downloads: DownloadsBridge & { watch: ReturnType<typeof vi.fn>; reveal: ReturnType<typeof vi.fn> } = {
      watch: vi.fn(async (onNotice: (notice: DownloadNotice) => void) => {
        handler = onNotice;
      }),
      reveal: vi.fn(async () => {}),
    };
    return { downloads, notify: (notice: DownloadNotice) => act(() => handler!(notice)) };
  }
  const shown = () => toast.snapshot().map((entry) => [entry.kind, entry.message, entry.action?.label]);

  afterEach(() => i18n.changeLanguage("en"));

  it("turns each notice into a toast, with the folder action only for a known download", async () => {
    const { downloads, notify } = fakeDownloads();
    render(<DownloadNotices downloads={downloads} />);
    await waitFor(() => expect(downloads.watch).toHaveBeenCalled());
    notify({ id: 4, name: "offer.pdf", success: true });
    notify({ id: null, name: null, success: true });
    notify({ id: 5, name: "big.zip", success: false });
    expect(shown()).toEqual([
      ["success", "«offer.pdf» saved to Downloads", "Show in folder"],
      ["success", "File saved to Downloads", undefined],
      ["error", "«big.zip» was not saved", undefined],
    ]);
    toast.dismiss();
    notify({ id: 6, name: "", success: false });
    expect(shown()).toEqual([["error", "The file was not saved", undefined]]);
  });

  it("reveals the file, and says so when its folder cannot be opened", async () => {
    const { downloads, notify } = fakeDownloads();
    downloads.reveal.mockRejectedValueOnce(new Error("not_found"));
    render(<DownloadNotices downloads={downloads} />);
    await waitFor(() => expect(downloads.watch).toHaveBeenCalled());
    notify({ id: 4, name: "offer.pdf", success: true });
    const id = toast.snapshot()[0]!.id;
    act(() => toast.runToastAction(id));
    expect(downloads.reveal).toHaveBeenCalledWith(4);
    await waitFor(() => expect(shown()).toEqual([["error", "Could not open the file's folder", undefined]]));
  });

  it("registers again when the language changes, and survives a refused registration", async () => {
    const { downloads } = fakeDownloads();
    downloads.watch.mockRejectedValueOnce(new Error("internal"));
    render(<DownloadNotices downloads={downloads} />);
    await waitFor(() => expect(downloads.watch).toHaveBeenCalledTimes(1));
    await act(() => i18n.changeLanguage("de"));
    await waitFor(() => expect(downloads.watch).toHaveBeenCalledTimes(2));
  });
});

describe("NotFoundPage", () => {
  it("offers the way back to the tickets", async () => {
    renderAt("/nowhere", <NotFoundPage />);
    expect(await screen.findByRole("heading", { name: "This page does not exist" })).toBeInTheDocument();
    expect(screen.getByText("The link is outdated or the address has a typo.")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Go to tickets" })).toHaveAttribute("href", "/?view=all");
    expect(screen.getByRole("main")).toHaveAttribute("id", "main");
  });
});
