import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { newQueryClient, renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { AfterbuyPage } from "./afterbuy-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

// Support ─ Returns, Warranty; Sales
const groups = [
  { id: "support", parent_id: null, position: 0, name: "Support", color: null },
  { id: "returns", parent_id: "support", position: 0, name: "Returns", color: null },
  { id: "warranty", parent_id: "support", position: 1, name: "Warranty", color: null },
  { id: "sales", parent_id: null, position: 1, name: "Sales", color: null },
];

const base = { "GET /ticket-groups": { body: { groups } } };

describe("Afterbuy page", () => {
  it("summarises a parent and its child as the parent and saves a parent ticked after its children alone", async () => {
    const server = serve({
      ...base,
      "GET /afterbuy/connections": { body: { items: [{ id: "a1", version: 5, name: "Shop", groups: ["returns", "support", "gone"] }] } },
      "PUT /afterbuy/connections/a1": { body: { id: "a1", version: 6, name: "Shop", groups: ["sales"] } },
    });
    renderPage(<AfterbuyPage />);
    const row = (await screen.findByText("Shop")).closest("li")!;
    await within(row).findByText("Support and subgroups, — and subgroups");
    fireEvent.click(within(row).getByRole("button", { name: "Edit" }));
    const form = await screen.findByRole("form", { name: "Shop" });
    expect(within(form).queryByLabelText("Partner Token")).toBeNull();
    const box = (name: string) => within(form).getByRole("checkbox", { name: new RegExp(`^${name}`) }) as HTMLInputElement;
    expect(box("Returns").disabled).toBe(true);
    expect(within(form).getAllByText("— included in “Support”")).toHaveLength(2);
    fireEvent.click(box("Support"));
    fireEvent.click(box("Returns"));
    fireEvent.click(box("Warranty"));
    expect(box("Returns").disabled).toBe(false);
    fireEvent.click(box("Support"));
    expect(box("Warranty").checked && box("Warranty").disabled).toBe(true);
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Connection saved"]));
    const put = server.sent("PUT /afterbuy/connections/a1")[0]!;
    expect(put.body).toEqual({ name: "Shop", groups: ["support", "gone"] });
    expect(put.headers.get("if-match")).toBe('"5"');
  });

  it("saves a stale parent and child as the parent alone", async () => {
    const server = serve({
      ...base,
      "GET /afterbuy/connections": { body: { items: [{ id: "a1", version: 5, name: "Shop", groups: ["returns", "support"] }] } },
      "PUT /afterbuy/connections/a1": { body: { id: "a1", version: 6, name: "Shop", groups: ["support"] } },
    });
    renderPage(<AfterbuyPage />);
    const row = (await screen.findByText("Shop")).closest("li")!;
    await within(row).findByText("Support and subgroups");
    fireEvent.click(within(row).getByRole("button", { name: "Edit" }));
    const form = await screen.findByRole("form", { name: "Shop" });
    await within(form).findByRole("checkbox", { name: /^Returns/ });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(server.count("PUT /afterbuy/connections/a1")).toBe(1));
    expect(server.sent("PUT /afterbuy/connections/a1")[0]!.body).toEqual({ name: "Shop", groups: ["support"] });
  });

  it("keeps the typed values after refused tokens and keeps no token in the mutation cache", async () => {
    const client = newQueryClient();
    const server = serve({
      ...base,
      "GET /afterbuy/connections": { body: { items: [] } },
      "POST /afterbuy/connections": { status: 422, body: { code: "afterbuy_refused", detail: "PartnerToken unknown." } },
    });
    renderPage(<AfterbuyPage />, { queryClient: client });
    await screen.findByText("Afterbuy is not connected yet");
    fireEvent.click(screen.getByRole("button", { name: "Connect an account" }));
    const form = await screen.findByRole("form", { name: "New Afterbuy connection" });
    const connect = within(form).getByRole("button", { name: "Connect" }) as HTMLButtonElement;
    fireEvent.change(within(form).getByLabelText("Name"), { target: { value: " Shop " } });
    fireEvent.change(within(form).getByLabelText("Partner Token"), { target: { value: "   " } });
    fireEvent.change(within(form).getByLabelText("Account Token"), { target: { value: "acc-secret-1" } });
    expect(connect.disabled).toBe(true);
    fireEvent.change(within(form).getByLabelText("Partner Token"), { target: { value: " partner-secret-1 " } });
    expect(connect.disabled).toBe(false);
    fireEvent.click(connect);
    await within(form).findByText("Afterbuy did not accept the tokens. PartnerToken unknown.");
    expect(server.sent("POST /afterbuy/connections")[0]!.body).toEqual({
      name: "Shop",
      groups: [],
      partner_token: "partner-secret-1",
      account_token: "acc-secret-1",
    });
    expect((within(form).getByLabelText("Partner Token") as HTMLInputElement).value).toBe(" partner-secret-1 ");
    expect((within(form).getByLabelText("Name") as HTMLInputElement).value).toBe(" Shop ");
    await waitFor(() => expect(JSON.stringify(client.getMutationCache().getAll().map((m) => m.state.variables))).not.toContain("secret"));
    expect(JSON.stringify(client.getQueryCache().getAll().map((q) => q.state.data))).not.toContain("secret");
  });

  it("replaces tokens from empty fields and toasts a failed disconnect", async () => {
    const server = serve({
      ...base,
      "GET /afterbuy/connections": { body: { items: [{ id: "a1", version: 2, name: "Shop", groups: [] }] } },
      "POST /afterbuy/connections/a1/tokens": { body: { id: "a1", version: 3, name: "Shop", groups: [] } },
      "DELETE /afterbuy/connections/a1": { status: 412, body: { code: "version_conflict" } },
    });
    renderPage(<AfterbuyPage />);
    const row = (await screen.findByText("Shop")).closest("li")!;
    expect(within(row).getByText("No groups chosen — orders show nowhere")).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: "Replace tokens" }));
    const form = within(row).getByRole("form", { name: "Replace tokens" });
    expect((within(form).getByLabelText("Partner Token") as HTMLInputElement).value).toBe("");
    fireEvent.change(within(form).getByLabelText("Partner Token"), { target: { value: "p2" } });
    fireEvent.change(within(form).getByLabelText("Account Token"), { target: { value: "a2" } });
    fireEvent.click(within(form).getByRole("button", { name: "Replace tokens" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Tokens replaced"]));
    toast.dismiss();
    expect(server.sent("POST /afterbuy/connections/a1/tokens")[0]!.headers.get("if-match")).toBe('"2"');
    fireEvent.click(within(row).getByRole("button", { name: "Disconnect" }));
    fireEvent.click(within(row).getByRole("button", { name: "Really disconnect" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["The connection changed elsewhere — reload the page"]));
  });
});
