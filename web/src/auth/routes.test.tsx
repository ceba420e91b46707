// The sign-in routes as the application mounts them: which form "/login"
// shows, where it goes afterwards, and the phone callback's address.

import { Outlet, RouterProvider, createMemoryHistory, createRootRoute, createRoute, createRouter } from "@tanstack/react-router";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { platform } from "@/api";
import type { BrowserSignIn } from "@/desktop";
import { Route as LoginRoute } from "@/routes/login";
import { Route as ConsentRoute } from "@/routes/oauth.consent";
import { Route as MobileCallbackRoute } from "@/routes/oauth.mobile.callback";
import { Providers, newQueryClient } from "@/test/render";
import { serve } from "@/test/server";
import { englishTexts } from "./test-utils";

beforeAll(englishTexts);
afterEach(() => {
  vi.unstubAllGlobals();
  Object.defineProperty(platform, "browserSignIn", { value: null, configurable: true, writable: true });
});

const active = { body: { csrf_token: "tok", stage: "active", user: { id: "u1", name: "Ann", email: "ann@northwind.test", role: "agent" } } };

/** The two routes under a bare root, with every other address a page that only names itself. */
function mount(path: string) {
  const root = createRootRoute({ component: () => <Outlet /> });
  LoginRoute.update({ id: "/login", path: "/login", getParentRoute: () => root } as never);
  ConsentRoute.update({ id: "/oauth/consent", path: "/oauth/consent", getParentRoute: () => root } as never);
  MobileCallbackRoute.update({ id: "/oauth/mobile/callback", path: "/oauth/mobile/callback", getParentRoute: () => root } as never);
  const elsewhere = createRoute({ getParentRoute: () => root, path: "$", component: () => <p>elsewhere</p> });
  const index = createRoute({ getParentRoute: () => root, path: "/", component: () => <p>elsewhere</p> });
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createRouter({ routeTree: root.addChildren([LoginRoute, ConsentRoute, MobileCallbackRoute, index, elsewhere]), history });
  render(
    <Providers client={newQueryClient()}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return { router, history };
}

async function signInByPassword() {
  const u = userEvent.setup();
  await u.type(await screen.findByLabelText("Email"), "ann@northwind.test");
  await u.type(screen.getByLabelText("Password"), "pw");
  await u.click(screen.getByRole("button", { name: "Sign in" }));
}

describe("/login", () => {
  it.each([
    ["a path with its query", "/login?redirect=%2Fcontacts%3Fq%3Dann", "/contacts?q=ann"],
    ["no redirect", "/login", "/"],
    ["another host", "/login?redirect=%2F%2Fevil.test%2Fx", "/"],
    ["a backslash", "/login?redirect=%2F%5Cevil.test", "/"],
    ["a full address", "/login?redirect=https%3A%2F%2Fevil.test%2F", "/"],
    ["a number", "/login?redirect=12345", "/"],
  ])("in a browser, signing in with %s (%s) lands on %s", async (_name, path, landing) => {
    serve({ "POST /auth/login": active });
    const { router } = mount(path);
    await signInByPassword();
    await screen.findByText("elsewhere");
    expect(router.state.location.href).toBe(landing);
  });

  it("in the desktop program shows the server form and goes to a checked redirect", async () => {
    serve();
    const bridge: BrowserSignIn = { storedServer: vi.fn(async () => "support.northwind.test"), signIn: vi.fn(async () => {}), signOut: vi.fn() };
    Object.defineProperty(platform, "browserSignIn", { value: bridge, configurable: true, writable: true });
    const { router } = mount("/login?redirect=%2F%2Fevil.test");
    const field = await screen.findByLabelText("Server address");
    expect(screen.queryByLabelText("Password")).toBeNull();
    await waitFor(() => expect(field).toHaveValue("support.northwind.test"));
    await userEvent.setup().click(screen.getByRole("button", { name: "Sign in with browser" }));
    await screen.findByText("elsewhere");
    expect(bridge.signIn).toHaveBeenCalledWith("support.northwind.test");
    expect(router.state.location.href).toBe("/");
  });
});

describe("/oauth/consent", () => {
  it("passes every field on as the text in the address, never as a parsed value", async () => {
    const fields = {
      client_id: "corvane-desktop",
      redirect_uri: "http://127.0.0.1:53121/callback",
      code_challenge: "1e3",
      code_challenge_method: "S256",
      state: '{"a": 1}',
      device_label: "007",
    };
    const server = serve({
      "GET /auth/session": active,
      "POST /oauth/authorize": { body: { redirect_to: "http://127.0.0.1:53121/callback?code=c" } },
    });
    const assign = vi.fn();
    vi.stubGlobal("location", { ...window.location, assign });
    mount(`/oauth/consent?${new URLSearchParams(fields).toString()}`);
    expect(await screen.findByText("007")).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole("button", { name: "Allow" }));
    await waitFor(() => expect(assign).toHaveBeenCalledWith("http://127.0.0.1:53121/callback?code=c"));
    expect(server.sent("POST /oauth/authorize")[0]!.body).toEqual(fields);
  });
});

describe("/oauth/mobile/callback", () => {
  it("takes the code and state out of the address and the history at once, and asks nothing", async () => {
    const server = serve();
    const { router, history } = mount("/oauth/mobile/callback?code=c0de&state=s1");
    expect(await screen.findByRole("heading", { name: "Open the Brindlecast app" })).toBeInTheDocument();
    await waitFor(() => expect(router.state.location.href).toBe("/oauth/mobile/callback"));
    expect(history.location.search).toBe("");
    expect(history.length).toBe(1);
    expect(history.canGoBack()).toBe(false);
    expect(server.requests).toEqual([]);
  });
});
