// The inbox as the route "/" mounts it: values of the address that the
// validator refuses never reach a request, even though the router lays the
// validated search over the raw one.

import { Outlet, RouterProvider, createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { render, waitFor } from "@testing-library/react";
import { Route as InboxRoute } from "@/routes/index";
import { setUpAppTests } from "@/test/app";
import { Providers } from "@/test/render";
import { serve } from "@/test/server";
import type { QueryClient } from "@tanstack/react-query";
import { summary } from "./test-utils";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

function mount(path: string) {
  const root = createRootRoute({ component: () => <Outlet /> });
  InboxRoute.update({ id: "/", path: "/", getParentRoute: () => root } as never);
  const router = createRouter({ routeTree: root.addChildren([InboxRoute]), history: createMemoryHistory({ initialEntries: [path] }) });
  render(
    <Providers client={client}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return router;
}

function server() {
  return serve({
    "GET /auth/session": { body: { csrf_token: "c", stage: "active", user: { id: "u1", name: "Ann Lee", email: "ann@example.test", role: "admin" } } },
    "GET /tickets": { body: { items: [summary()], next_cursor: null } },
    "GET /tickets/counts": { body: { total: 1, unsorted: 1, groups: [] } },
    "GET /ticket-filters": { body: { filters: [] } },
    "GET /ticket-groups": { body: { groups: [] } },
    "GET /users": { body: { users: [] } },
    "GET /mail-accounts": { body: { mail_accounts: [] } },
    "GET /profiles/mine": { body: {} },
    "GET /notifications/unread-count": { body: { count: 0 } },
  });
}

// Generous limits: the first test loads the whole application frame.
describe('the route "/"', { timeout: 60_000 }, () => {
  it.each([
    ["an unknown status and a flag that is not a flag", "status=bogus&has_attachments=yes", ["status", "has_attachments"]],
    ["a blank group and a dot-segment ticket", "group=%20%20&ticket=..", ["group"]],
    ["an order that does not exist and a direction sideways", "order=random&direction=sideways", ["order", "direction"]],
  ])("drops %s before the list's request", async (_, query, dropped) => {
    const api = server();
    const router = mount(`/?view=all&${query}`);
    await waitFor(() => expect(api.count("GET /tickets")).toBeGreaterThan(0), { timeout: 30_000 });
    const lists = api.sent("GET /tickets");
    for (const request of lists) {
      for (const name of dropped) expect(request.query.has(name), `${name} in ${request.query.toString()}`).toBe(false);
      expect(request.query.get("view")).toBe("all");
    }
    // Nor does the page see them.
    const search = router.state.location.search as Record<string, unknown>;
    const seen = (router.state.matches.at(-1)?.search ?? {}) as Record<string, unknown>;
    for (const name of dropped) expect(seen[name], `${name} of ${JSON.stringify(search)}`).toBeUndefined();
  });

  it("keeps an id of any form the server may give", async () => {
    const api = server();
    const router = mount("/?view=all&ticket=a%2Fb%20c");
    await waitFor(() => expect(api.count("GET /tickets")).toBeGreaterThan(0), { timeout: 30_000 });
    expect((router.state.matches.at(-1)?.search as Record<string, unknown>).ticket).toBe("a/b c");
  });
});
