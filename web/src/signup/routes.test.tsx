// The registration and link routes as the application mounts them: each shows its page, and a link
// route takes its token from the fragment of the address it was opened with.

import { Outlet, RouterProvider, createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { render, screen, waitFor } from "@testing-library/react";
import { englishTexts } from "@/auth/test-utils";
import { Route as ConfirmEmailRoute } from "@/routes/confirm-email";
import { Route as ConfirmRegistrationRoute } from "@/routes/confirm-registration";
import { Route as InviteRoute } from "@/routes/invite";
import { Route as ResetPasswordRoute } from "@/routes/reset-password";
import { Route as SignupRoute } from "@/routes/signup";
import { Providers, newQueryClient } from "@/test/render";
import { serve } from "@/test/server";

beforeAll(englishTexts);
afterEach(() => vi.unstubAllGlobals());

const TOKEN = "c3".repeat(32);

function mount(path: string) {
  const root = createRootRoute({ component: () => <Outlet /> });
  const routes = [
    [SignupRoute, "/signup"],
    [ConfirmRegistrationRoute, "/confirm-registration"],
    [InviteRoute, "/invite"],
    [ResetPasswordRoute, "/reset-password"],
    [ConfirmEmailRoute, "/confirm-email"],
  ] as const;
  for (const [route, at] of routes) route.update({ id: at, path: at, getParentRoute: () => root } as never);
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createRouter({ routeTree: root.addChildren(routes.map(([route]) => route)), history });
  render(
    <Providers client={newQueryClient()}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return history;
}

describe("registration and link routes", () => {
  it.each([
    ["/signup", "Register your company", null],
    [`/confirm-registration#${TOKEN}`, "Your company is ready", "POST /auth/registration/confirm"],
    [`/invite#${TOKEN}`, "Join Northwind", "POST /auth/invitation"],
    [`/reset-password#${TOKEN}`, "New password", null],
    ["/reset-password", "Reset your password", null],
    [`/confirm-email#${TOKEN}`, "New sign-in address", null],
  ])("%s shows %s", async (path, heading, sent) => {
    const server = serve({
      "POST /auth/registration/confirm": { status: 204 },
      "POST /auth/invitation": { body: { company: "Northwind", role: "agent", email: "a@northwind.test" } },
    });
    const history = mount(path);
    expect(await screen.findByRole("heading", { name: heading })).toBeInTheDocument();
    await waitFor(() => expect(history.location.hash).toBe(""));
    const posts = server.requests.filter((request) => request.method === "POST").map((request) => `${request.method} ${request.path}`);
    expect(posts).toEqual(sent === null ? [] : [sent]);
    if (sent !== null) expect(server.sent(sent)[0]!.body).toEqual({ token: TOKEN });
  });
});
