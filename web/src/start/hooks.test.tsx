import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { useTranslation } from "react-i18next";
import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { platform, setCsrfToken } from "@/api";
import { toast } from "@/app-shell/toast";
import { desktopPlatform, ShellError } from "@/desktop";
import { i18n } from "@/i18n";
import { ApiError, getTickets, getTicketsCounts, postLegalChecks } from "@/public";
import { setUpAppTests } from "@/test/app";
import { Providers } from "@/test/render";
import { serve, type Server } from "@/test/server";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import { handoffKey } from "./handoff";
import { retryDelay, shouldRetry } from "./query-client";
import { addRecentSearch, readRecentSearches } from "./recent-searches";
import { UpdateReporter } from "./root";
import { startApplication } from "./start";
import { useSession, useSignOut } from "./session";

const activeSession = {
  status: 200,
  body: { csrf_token: "csrf-1", stage: "active", user: { id: "u1", name: "Ann", email: "ann@example.test", role: "agent" } },
};
const unauthorized = { status: 401, body: { code: "unauthenticated", detail: "Sign in" } };

let client: QueryClient;

const wrapper = ({ children }: { children: ReactNode }) => <Providers client={client}>{children}</Providers>;

/** Lets pending requests and timers of a few milliseconds run; bounded. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 30)));

const visibleToasts = () => toast.snapshot().map((entry) => [entry.kind, entry.id]);

setUpAppTests((fresh) => (client = fresh));

afterEach(() => vi.restoreAllMocks());

describe("query client", () => {
  it("installs the defaults for every query", () => {
    expect(client.getDefaultOptions().queries).toMatchObject({
      staleTime: 30_000,
      retry: shouldRetry,
      retryDelay,
      refetchOnWindowFocus: false,
    });
  });

  it("a 401 of another query fetches the session again once; the session's own 401 does not loop", async () => {
    // The first answer is a session; by the time the list fails, the session has ended.
    let asked = 0;
    const server = serve({ "GET /auth/session": () => (asked++ === 0 ? activeSession : unauthorized), "GET /tickets": unauthorized }, { timerTurn: true });
    const { result } = renderHook(
      () => ({
        session: useSession(),
        tickets: getTickets.useQuery({ view: "all" }),
      }),
      { wrapper },
    );
    await waitFor(() => expect(result.current.tickets.isError).toBe(true));
    expect(server.count("GET /tickets")).toBe(1);
    await waitFor(() => expect(result.current.session.signedOut).toBe(true));
    expect(result.current.session.active).toBe(false);
    await settle();
    expect(server.count("GET /auth/session")).toBe(2);
    expect(server.count("GET /tickets")).toBe(1);
    expect(visibleToasts()).toEqual([]);
  });

  it("a session that answers 401 at once is asked exactly once", async () => {
    const server = serve({ "GET /auth/session": unauthorized }, { timerTurn: true });
    const { result } = renderHook(() => useSession(), { wrapper });
    await waitFor(() => expect(result.current.signedOut).toBe(true));
    await settle();
    expect(server.count("GET /auth/session")).toBe(1);
  });

  it("a failed mutation's 401 fetches the session again, even when the screen shows the failure itself", async () => {
    const server = serve({ "GET /auth/session": activeSession, "POST /legal-checks": unauthorized }, { timerTurn: true });
    const { result } = renderHook(
      () => ({
        session: useSession(),
        read: useMutation({
          mutationFn: () => postLegalChecks.fetch({}),
          meta: { toastHandled: true },
        }),
      }),
      { wrapper },
    );
    await waitFor(() => expect(result.current.session.active).toBe(true));
    expect(server.count("GET /auth/session")).toBe(1);
    act(() => result.current.read.mutate());
    await waitFor(() => expect(server.count("GET /auth/session")).toBe(2));
  });

  it("keeps the CSRF token of the session record for the next requests", async () => {
    const server = serve({ "GET /auth/session": activeSession, "GET /tickets/counts": { status: 200, body: {} } }, { timerTurn: true });
    const { result } = renderHook(() => useSession(), { wrapper });
    await waitFor(() => expect(result.current.active).toBe(true));
    await getTicketsCounts.fetch(undefined);
    expect(server.requests.at(-1)!.headers.get("x-csrf-token")).toBe("csrf-1");
  });

  it.each([
    { name: "a failed query", toastHandled: false, mutation: false, shown: [["warning", "request:server-busy"]] },
    { name: "a failed query that shows its failure itself", toastHandled: true, mutation: false, shown: [] },
    { name: "a failed mutation (no retry is promised)", toastHandled: false, mutation: true, shown: [["error", "request:server-error"]] },
    { name: "a failed mutation that shows its failure itself", toastHandled: true, mutation: true, shown: [] },
  ])("a busy server's answer to $name", async ({ toastHandled, mutation, shown }) => {
    serve({ "GET /tickets/counts": { status: 503, body: { code: "unavailable" }, headers: { "Retry-After": "3" } } }, { timerTurn: true });
    const { result } = renderHook(
      () =>
        mutation
          ? useMutation({ mutationFn: () => getTicketsCounts.fetch(undefined), meta: { toastHandled } })
          : getTicketsCounts.useQuery(undefined, { retry: false, meta: { toastHandled } }),
      { wrapper },
    );
    if ("mutate" in result.current) {
      const { mutate } = result.current;
      act(() => mutate());
    }
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(visibleToasts()).toEqual(shown);
  });

  it("a repeated failure replaces its toast", async () => {
    serve({ "GET /tickets/counts": { status: 403, body: { code: "forbidden" } } }, { timerTurn: true });
    await expect(client.fetchQuery({ ...getTicketsCounts.queryOptions(undefined), retry: false })).rejects.toThrow();
    await expect(client.fetchQuery({ ...getTicketsCounts.queryOptions({ view: "mine" }), retry: false })).rejects.toThrow();
    expect(visibleToasts()).toEqual([["error", "request:forbidden"]]);
  });

  // A query that shows its own failure keeps only its toast to itself; a mutation's flag covers the
  // whole reaction.
  it.each([
    { name: "a failed mutation", mutation: true, toastHandled: false, marked: true, shown: [["error", "request:ticket-in-trash"]] },
    { name: "a failed mutation that shows its failure itself", mutation: true, toastHandled: true, marked: false, shown: [] },
    { name: "a failed query", mutation: false, toastHandled: false, marked: true, shown: [["error", "request:ticket-in-trash"]] },
    { name: "a failed query that shows its failure itself", mutation: false, toastHandled: true, marked: true, shown: [] },
  ])("a ticket in the trash, for $name, marks every ticket list stale and only those", async ({ mutation, toastHandled, marked, shown }) => {
    serve({}, { timerTurn: true });
    client.setQueryData(["/tickets", { view: "all" }, "pages"], { pages: [] });
    client.setQueryData(["/tickets"], []);
    client.setQueryData(["/tickets/counts"], {});
    client.setQueryData(["/tickets/t1"], {});
    const inTrash = () => Promise.reject(new ApiError(409, "ticket_in_trash", "x"));
    const { result } = renderHook(
      () =>
        mutation
          ? useMutation({ mutationFn: inTrash, meta: { toastHandled } })
          : useQuery({ queryKey: ["/tickets/t2/history"], queryFn: inTrash, retry: false, meta: { toastHandled } }),
      { wrapper },
    );
    if ("mutate" in result.current) {
      const { mutate } = result.current;
      act(() => mutate());
    }
    await waitFor(() => expect(result.current.isError).toBe(true));
    const stale = (key: unknown[]) => client.getQueryCache().find({ queryKey: key, exact: true })!.state.isInvalidated;
    expect(stale(["/tickets", { view: "all" }, "pages"])).toBe(marked);
    expect(stale(["/tickets"])).toBe(marked);
    expect(stale(["/tickets/counts"])).toBe(false);
    expect(stale(["/tickets/t1"])).toBe(false);
    expect(visibleToasts()).toEqual(shown);
  });

  it("a network failure of the browser's fetch is toasted; a failure inside the shell is not", async () => {
    serve({}, { timerTurn: true });
    await expect(client.fetchQuery({ queryKey: ["/a"], queryFn: () => Promise.reject(new ShellError("network")), retry: false })).rejects.toThrow();
    expect(visibleToasts()).toEqual([]);
    await expect(client.fetchQuery({ queryKey: ["/b"], queryFn: () => Promise.reject(new TypeError("Failed to fetch")), retry: false })).rejects.toThrow();
    expect(visibleToasts()).toEqual([["error", "request:network"]]);
  });
});

describe("useSignOut", () => {
  function leaveTraces() {
    setCsrfToken("csrf-1");
    addRecentSearch("refund", "u1");
    sessionStorage.setItem("corvane.draft.t1", "Dear Anna");
    localStorage.setItem(handoffKey, JSON.stringify({ at: Date.now(), path: "/", drafts: { "corvane.draft.t1": "Dear Anna" } }));
    client.setQueryData(["/tickets", { view: "all" }, "pages"], { pages: [] });
    client.setQueryData(["/auth/session"], activeSession.body);
  }

  async function signOutAndCheck(server: Server) {
    const seenAtAfter: number[] = [];
    let release!: () => void;
    const after = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          seenAtAfter.push(client.getQueryCache().getAll().length);
          release = resolve;
        }),
    );
    const { result } = renderHook(() => useSignOut(after), { wrapper });
    act(() => result.current.mutate());
    await waitFor(() => expect(after).toHaveBeenCalledTimes(1));
    // Everything but the cache is forgotten before the caller's step runs; the cache waits for it.
    expect(seenAtAfter[0]).toBeGreaterThan(0);
    expect(readRecentSearches("u1")).toEqual([]);
    expect(sessionStorage.getItem("corvane.draft.t1")).toBeNull();
    expect(localStorage.getItem(handoffKey)).toBeNull();
    expect(sessionStorage.getItem("corvane.signed-out")).toBe("1");
    await act(async () => release());
    await waitFor(() => expect(client.getQueryCache().getAll()).toHaveLength(0));
    await getTicketsCounts.fetch(undefined).catch(() => {});
    expect(server.requests.at(-1)!.headers.get("x-csrf-token")).toBeNull();
    return result;
  }

  it("in a browser: finishes after the server refused the sign-out", async () => {
    const server = serve({ "POST /auth/logout": { status: 500, body: { code: "internal" } } }, { timerTurn: true });
    leaveTraces();
    const result = await signOutAndCheck(server);
    expect(server.count("POST /auth/logout")).toBe(1);
    expect(result.current.isError).toBe(true);
  });

  it("in a browser: finishes after the server could not be reached", async () => {
    const server = serve({
      "POST /auth/logout": () => {
        throw new TypeError("Failed to fetch");
      },
    }, { timerTurn: true });
    leaveTraces();
    await signOutAndCheck(server);
  });

  describe("on the desktop", () => {
    let stub: ShellStub;
    const original = platform.browserSignIn;
    const setBrowserSignIn = (value: typeof original) => {
      (platform as { browserSignIn: typeof original }).browserSignIn = value;
    };

    beforeEach(() => setBrowserSignIn(desktopPlatform.browserSignIn));
    afterEach(() => {
      setBrowserSignIn(original);
      stub.uninstall();
    });

    it("finishes after the shell's sign-out failed, without asking the server itself", async () => {
      const server = serve({ "POST /auth/logout": { status: 204 } }, { timerTurn: true });
      stub = installShellStub({ failures: { sign_out: { code: "key_store" } } });
      leaveTraces();
      const result = await signOutAndCheck(server);
      expect(stub.calls.map((call) => call.command)).toEqual(["sign_out"]);
      expect(server.count("POST /auth/logout")).toBe(0);
      expect(result.current.error).toBeInstanceOf(ShellError);
      expect(visibleToasts()).toEqual([]);
    });

    it("finishes after a successful sign-out", async () => {
      const server = serve({}, { timerTurn: true });
      stub = installShellStub({ results: { sign_out: null } });
      leaveTraces();
      const result = await signOutAndCheck(server);
      expect(result.current.isSuccess).toBe(true);
    });
  });
});

describe("UpdateReporter", () => {
  let stub: ShellStub;
  afterEach(() => stub.uninstall());

  const busyCalls = () =>
    stub.calls.filter((call) => call.command === "update_activity").map((call) => (call.args as { busy: boolean }).busy);
  const healthyCalls = () => stub.calls.filter((call) => call.command === "update_healthy").length;
  const collapse = (values: boolean[]) => values.filter((value, index) => index === 0 || values[index - 1] !== value);

  function Pending({ work }: { work: () => Promise<unknown> }) {
    const mutation = useMutation({ mutationFn: work });
    return (
      <button type="button" onClick={() => mutation.mutate()}>
        go
      </button>
    );
  }

  function Query({ queryKey, fails = false }: { queryKey: unknown[]; fails?: boolean }) {
    useQuery({ queryKey, queryFn: () => (fails ? Promise.reject(new ApiError(500, "x", "x")) : Promise.resolve({})), retry: false });
    return null;
  }

  it("reports busy while a mutation is pending and idle again after it settles", async () => {
    stub = installShellStub({ results: { update_activity: null, update_healthy: null } });
    let finish!: () => void;
    const work = () => new Promise<void>((resolve) => (finish = resolve));
    const view = render(
      <>
        <UpdateReporter />
        <Pending work={work} />
      </>,
      { wrapper },
    );
    await waitFor(() => expect(busyCalls()).toContain(false));
    act(() => view.getByRole("button").click());
    await waitFor(() => expect(busyCalls().at(-1)).toBe(true));
    await act(async () => finish());
    await waitFor(() => expect(busyCalls().at(-1)).toBe(false));
    expect(collapse(busyCalls())).toEqual([false, true, false]);
    // Two overlapping mutations are one busy period.
    const finishers: (() => void)[] = [];
    const twice = () => new Promise<void>((resolve) => finishers.push(resolve));
    view.rerender(
      <>
        <UpdateReporter />
        <Pending work={twice} />
      </>,
    );
    act(() => view.getByRole("button").click());
    act(() => view.getByRole("button").click());
    await waitFor(() => expect(finishers).toHaveLength(2));
    await act(async () => finishers[0]!());
    expect(busyCalls().at(-1)).toBe(true);
    await act(async () => finishers[1]!());
    await waitFor(() => expect(busyCalls().at(-1)).toBe(false));
    expect(collapse(busyCalls())).toEqual([false, true, false, true, false]);
    expect(healthyCalls()).toBe(0);
  });

  it("reports healthy exactly once, at the first successful ticket list, ignoring other ticket queries and failures", async () => {
    stub = installShellStub({ results: { update_activity: null, update_healthy: null } });
    const view = render(
      <>
        <UpdateReporter />
        <Query queryKey={["/tickets/counts", { view: "all" }]} />
        <Query queryKey={["/tickets/t1"]} />
        <Query queryKey={["/auth/session"]} />
        <Query queryKey={["/tickets", { view: "mine" }, "pages"]} fails />
      </>,
      { wrapper },
    );
    await settle();
    expect(healthyCalls()).toBe(0);
    view.rerender(
      <>
        <UpdateReporter />
        <Query queryKey={["/tickets", { view: "all" }, "pages"]} />
      </>,
    );
    await waitFor(() => expect(healthyCalls()).toBe(1));
    await act(() => client.refetchQueries({ queryKey: ["/tickets"] }));
    client.setQueryData(["/tickets", { view: "unassigned" }, "pages"], { pages: [] });
    await settle();
    expect(healthyCalls()).toBe(1);
  });

  it("reports healthy once at mount when a ticket list already loaded, and not again after a remount", async () => {
    stub = installShellStub({ failures: { update_healthy: { code: "internal_state" } }, results: { update_activity: null } });
    client.setQueryData(["/tickets"], []);
    const first = render(<UpdateReporter />, { wrapper });
    await waitFor(() => expect(healthyCalls()).toBe(1));
    first.unmount();
    render(<UpdateReporter />, { wrapper });
    await settle();
    expect(healthyCalls()).toBe(1);
  });

  it("ignores a refused activity report", async () => {
    stub = installShellStub({ failures: { update_activity: { code: "forbidden" } } });
    render(<UpdateReporter />, { wrapper });
    await waitFor(() => expect(busyCalls().length).toBeGreaterThan(0));
    await settle();
  });
});

describe("startApplication", () => {
  function Probe() {
    const { t } = useTranslation();
    const queries = useQueryClient();
    return <p>{`${t("nav.settings")} / stale ${String(queries.getDefaultOptions().queries?.staleTime)}`}</p>;
  }
  const router = () =>
    createRouter({ routeTree: createRootRoute({ component: Probe }), history: createMemoryHistory({ initialEntries: ["/"] }) });

  afterEach(async () => {
    document.body.replaceChildren();
    window.history.replaceState(null, "", "/");
    await i18n.changeLanguage("en");
  });

  it("refuses a page without the root element", async () => {
    await expect(startApplication(router())).rejects.toThrow("Элемент #root не найден в index.html");
  });

  it("renders the router inside the query client into #root, in the chosen language", async () => {
    window.history.replaceState(null, "", "/?lang=de");
    const element = document.createElement("div");
    element.id = "root";
    document.body.append(element);
    await act(() => startApplication(router()));
    await waitFor(() => expect(element).toHaveTextContent("Einstellungen / stale 30000"));
    expect(localStorage.getItem("corvane.locale")).toBe("de");
  });
});
