import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { TextBlockList } from "./text-block-list";
import { TextBlockPicker } from "./text-block-picker";

beforeAll(() => initTexts("en"));
afterEach(() => vi.unstubAllGlobals());

const own = { id: "b1", version: 2, name: "Shipping", category: "Orders", shared: false, body_html: "<p>Two days.</p>", body_text: "Two days." };
const shared = { id: "b2", version: 7, name: "Thanks", category: null, shared: true, body_html: "<p>Thanks, {{customer.name}}!</p>", body_text: "Thanks, {{customer.name}}!" };

describe("text block lists", () => {
  it("lists only its kind, keeps the key on a retry and shows the failure in the form", async () => {
    const server = serve({
      "GET /text-blocks": { body: { items: [own, shared] } },
      "PUT /text-blocks/b2": [{ status: 409, body: { status: 409, code: "name_taken" } }, new TypeError("Failed to fetch"), { body: { ...shared, version: 8 } }],
    });
    const user = userEvent.setup();
    renderPage(<TextBlockList shared />);
    const list = await screen.findByRole("list", { name: "Shared text blocks" });
    expect(within(list).queryByText("Shipping")).toBeNull();
    await user.click(within(list).getByRole("button", { name: "Edit «Thanks»" }));
    const name = screen.getByLabelText("Name");
    await user.clear(name);
    await user.type(name, "Shipping");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("A block of this name exists already.");
    expect(name).toHaveValue("Shipping");
    await user.type(name, " 2");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Couldn’t save the block.");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("form")).toBeNull());
    const puts = server.sent("PUT /text-blocks/b2");
    expect(puts.map((request) => request.headers.get("if-match"))).toEqual(['"7"', '"7"', '"7"']);
    const keys = puts.map((request) => request.headers.get("idempotency-key"));
    expect(keys[0]).not.toBe(keys[1]);
    expect(keys[1]).toBe(keys[2]);
    expect(puts[2]!.body).toEqual({ name: "Shipping 2", category: null, body_html: "<p>Thanks, {{customer.name}}!</p>", body_text: "Thanks, {{customer.name}}!" });
    expect(server.count("GET /text-blocks")).toBeGreaterThanOrEqual(2);
  });

  it("asks in place before deleting, with the shared wording, and sends the version", async () => {
    const server = serve({ "GET /text-blocks": { body: { items: [own, shared] } }, "DELETE /text-blocks/b2": { status: 204 } });
    const user = userEvent.setup();
    renderPage(<TextBlockList shared />);
    await user.click(await screen.findByRole("button", { name: "Edit «Thanks»" }));
    await user.click(screen.getByRole("button", { name: "Delete" }));
    const ask = screen.getByRole("group", { name: "Delete text block" });
    expect(ask).toHaveTextContent("Delete the shared block «Thanks»? It disappears for every colleague and cannot be restored.");
    await user.click(within(ask).getByRole("button", { name: "Keep" }));
    expect(server.count("DELETE /text-blocks/b2")).toBe(0);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    await user.click(screen.getByRole("button", { name: "Yes, delete" }));
    await waitFor(() => expect(server.count("DELETE /text-blocks/b2")).toBe(1));
    expect(server.sent("DELETE /text-blocks/b2")[0]!.headers.get("if-match")).toBe('"7"');
  });

  it("says so when there are none, and when the list fails", async () => {
    const server = serve({ "GET /text-blocks": { body: { items: [shared] } } });
    renderPage(<TextBlockList shared={false} />);
    await screen.findByText("No blocks yet.");
    server.set("GET /text-blocks", { status: 500, body: {} });
    renderPage(<TextBlockList shared={false} />);
    await screen.findByText("Couldn’t load the text blocks.");
  });
});

describe("text block picker", () => {
  it("searches with the trimmed text and the category, and hands over the block filled", async () => {
    const server = serve({
      "GET /text-blocks": { body: { items: [shared] } },
      "GET /text-blocks/categories": { body: { categories: ["Orders"] } },
    });
    const inserted: { html: string; text: string }[] = [];
    const user = userEvent.setup();
    renderPage(<TextBlockPicker variables={{ "customer.name": "<i>Bo</i>" }} onInsert={(block) => inserted.push(block)} />);
    const tool = await screen.findByRole("button", { name: "Text block" });
    await user.click(tool);
    const panel = screen.getByRole("group", { name: "Text block" });
    expect(await within(panel).findByText("shared")).toBeInTheDocument();
    fireEvent.change(within(panel).getByRole("searchbox", { name: "Find a block" }), { target: { value: "  thanks " } });
    await waitFor(() => expect(server.sent("GET /text-blocks").some((request) => request.query.get("q") === "thanks")).toBe(true));
    await user.click(within(panel).getByRole("combobox", { name: "Category" }));
    await user.click(await screen.findByRole("option", { name: "Orders" }));
    await waitFor(() =>
      expect(server.sent("GET /text-blocks").some((request) => request.query.get("q") === "thanks" && request.query.get("category") === "Orders")).toBe(true),
    );
    await user.click(within(panel).getByRole("button", { name: /^Thanks/ }));
    expect(inserted).toEqual([{ html: "<p>Thanks, &lt;i&gt;Bo&lt;/i&gt;!</p>", text: "Thanks, <i>Bo</i>!" }]);
    expect(screen.queryByRole("group", { name: "Text block" })).toBeNull();
    expect(tool).toHaveFocus();
  });
});
