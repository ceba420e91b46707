// Rendering for component tests: a query client around the component, and a
// small router whose every address shows the page under test.

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { Outlet, RouterProvider, createMemoryHistory, createRootRoute, createRoute, createRouter } from "@tanstack/react-router";
import { render } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";

/** A query client that tries every query and mutation once. */
export function newQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } });
}

/** The query client around `children`, under React's strict mode unless `strict` is false. */
export function Providers({ client, strict = true, children }: { client: QueryClient; strict?: boolean; children: ReactNode }) {
  const tree = <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return strict ? <StrictMode>{tree}</StrictMode> : tree;
}

export interface RenderPageOptions {
  /** The address the router starts at; "/" when absent. */
  path?: string;
  /** A fresh `newQueryClient()` when absent. */
  queryClient?: QueryClient;
  /** Under React's strict mode; true when absent. */
  strict?: boolean;
  /** Shown at "/login" in place of the page, as a stand-in for the sign-in page. */
  signInPage?: ReactNode;
}

/**
 * Renders `page` at `path` of a small router whose every address shows it,
 * with a query client. A function is called with the address's search (and
 * called again when the search changes).
 */
export function renderPage(
  page: ReactNode | ((search: Record<string, unknown>) => ReactNode),
  { path = "/", queryClient = newQueryClient(), strict = true, signInPage }: RenderPageOptions = {},
) {
  const root = createRootRoute({ component: () => <Outlet /> });
  const shown = createRoute({
    getParentRoute: () => root,
    path: "$",
    component:
      typeof page === "function"
        ? function PageWithSearch() {
            const search = shown.useSearch() as Record<string, unknown>;
            return <>{page(search)}</>;
          }
        : () => <>{page}</>,
  });
  const routes = signInPage === undefined ? [shown] : [shown, createRoute({ getParentRoute: () => root, path: "/login", component: () => <>{signInPage}</> })];
  const router = createRouter({
    routeTree: root.addChildren(routes),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  const view = render(
    <Providers client={queryClient} strict={strict}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return { ...view, router, queryClient };
}
