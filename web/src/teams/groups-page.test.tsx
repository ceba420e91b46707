import { fireEvent, screen, waitFor } from "@testing-library/react";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { newQueryClient } from "@/test/render";
import { GroupsPage } from "./groups-page";

const g = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const groups = [
  { id: g(1), parent_id: null, position: 0, name: "Sales", color: null },
  { id: g(2), parent_id: null, position: 1, name: "Support", color: null },
];

beforeAll(async () => {
  await initTexts("en");
});

describe("groups page", () => {
  it("after a change reads the groups and every ticket query again, and nothing else", async () => {
    const api = serve({ "GET /ticket-groups": { body: { groups } }, [`PATCH /ticket-groups/${g(1)}`]: { body: {} } });
    const client = newQueryClient();
    const keys = [["/tickets", { view: "all" }, "pages"], ["/tickets/counts", { view: "all" }], ["/tickets/viewing"], ["/ticket-tags"], ["/teams"]];
    for (const key of keys) client.setQueryData(key, {});
    renderPage(<GroupsPage />, { queryClient: client });
    await screen.findByText("Sales");
    fireEvent.click(screen.getAllByRole("button", { name: "Rename" })[0]!);
    fireEvent.change(screen.getByRole("textbox", { name: "Rename" }), { target: { value: "  Sales EU " } });
    const reads = api.count("GET /ticket-groups");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(client.getQueryState(["/tickets", { view: "all" }, "pages"])?.isInvalidated).toBe(true));
    expect(api.sent(`PATCH /ticket-groups/${g(1)}`)[0]!.body).toEqual({ name: "Sales EU" });
    expect(client.getQueryState(["/tickets/counts", { view: "all" }])?.isInvalidated).toBe(true);
    expect(client.getQueryState(["/tickets/viewing"])?.isInvalidated).toBe(true);
    expect(client.getQueryState(["/ticket-tags"])?.isInvalidated).toBe(false);
    expect(client.getQueryState(["/teams"])?.isInvalidated).toBe(false);
    await waitFor(() => expect(api.count("GET /ticket-groups")).toBeGreaterThan(reads));
  });

  it("shows a refused rename under its row and keeps the form open", async () => {
    serve({ "GET /ticket-groups": { body: { groups } }, [`PATCH /ticket-groups/${g(2)}`]: { status: 400, body: { code: "invalid_request" } } });
    renderPage(<GroupsPage />);
    await screen.findByText("Support");
    fireEvent.click(screen.getAllByRole("button", { name: "Rename" })[1]!);
    fireEvent.change(screen.getByRole("textbox", { name: "Rename" }), { target: { value: "Sales" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const row = (await screen.findByText("Not possible: check the name and where you’re moving it.")).closest("[data-group]");
    expect(row?.getAttribute("data-group")).toBe(g(2));
    expect(screen.getByRole("textbox", { name: "Rename" })).toBeInTheDocument();
  });
});
