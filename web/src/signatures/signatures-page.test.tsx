import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type SentRequest } from "@/test/server";
import type { CompanySignature } from "./rules";
import { SignaturesPage } from "./signatures-page";

// The rich-text editor has its own tests; here a text area stands in for it.
vi.mock("@/editor", () => ({
  RichEditor: ({ value, onChange, label }: { value: string; onChange: (html: string) => void; label: string }) => (
    <textarea aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} />
  ),
}));

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const messages = () => toast.snapshot().map((shown) => shown.message);

const groups = [
  { id: "g-support", parent_id: null, position: 0, name: "Support", color: null },
  { id: "g-returns", parent_id: "g-support", position: 0, name: "Returns", color: null },
  { id: "g-sales", parent_id: null, position: 1, name: "Sales", color: null },
];

const fallback: CompanySignature = {
  id: "s1",
  version: 3,
  name: "Northwind",
  body_html: "<p>Regards</p>",
  body_text: "Regards",
  ungrouped: true,
  fallback: true,
  groups: [
    { group_id: "g-support", default: true },
    { group_id: "g-sales", default: false },
  ],
  updated_at: "2026-12-01T10:00:00Z",
};

/** A server holding the given signatures; GET /signatures filters by `q` as the real one does. */
function server(start: CompanySignature[], extra: Parameters<typeof serve>[0] = {}) {
  let list = [...start];
  const api = serve({
    "GET /ticket-groups": { body: { groups } },
    "GET /tenant/settings": { body: { timezone: "Europe/Berlin", signature_required: false } },
    "GET /signatures": (request: SentRequest) => {
      const q = (request.query.get("q") ?? "").toLowerCase();
      return { body: { items: list.filter((s) => s.name.toLowerCase().includes(q)) } };
    },
    "POST /signatures": (request: SentRequest) => {
      const saved = { ...(request.body as CompanySignature), id: `s${list.length + 1}`, version: 1, updated_at: "2026-12-02T10:00:00Z" };
      list = [...list, saved];
      return { status: 201, body: saved };
    },
    ...extra,
  });
  return { api, remove: (id: string) => (list = list.filter((s) => s.id !== id)) };
}

describe("SignaturesPage", () => {
  it("offers the first signature to a company without any, which starts as the fallback for tickets without a group", async () => {
    const { api } = server([]);
    renderPage(<SignaturesPage />);
    expect(await screen.findByText("No signatures yet.")).toBeVisible();
    expect(screen.queryByLabelText("Search by name")).toBeNull();
    fireEvent.click(await screen.findByRole("button", { name: "Create signature" }));
    expect(screen.getByRole("checkbox", { name: "For tickets without a group" })).toBeChecked();
    fireEvent.click(screen.getByRole("tab", { name: "Defaults" }));
    expect(screen.getByRole("checkbox", { name: "Groups without their own signature" })).toBeChecked();
    expect(screen.getByText("Pick groups on the “Groups” tab first.")).toBeVisible();

    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  Company " } });
    fireEvent.click(screen.getByRole("tab", { name: "Content" }));
    fireEvent.change(screen.getByLabelText("Signature text"), { target: { value: "<p>Hello {{agent.name}}</p>" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(messages()).toEqual(["Signature saved"]));
    expect(api.sent("POST /signatures")[0]!.body).toEqual({
      name: "Company",
      body_html: "<p>Hello {{agent.name}}</p>",
      body_text: "Hello {{agent.name}}",
      ungrouped: true,
      fallback: true,
      groups: [],
    });
    expect(api.sent("POST /signatures")[0]!.headers.get("idempotency-key")).toMatch(/^[0-9a-f-]{36}$/);
    expect(await screen.findByRole("heading", { name: "Company" })).toBeVisible();
    expect(await screen.findByRole("button", { current: true })).toHaveTextContent("Company");
  });

  it("decides the first card and a new signature's defaults from the whole list, not from the search", async () => {
    const { api } = server([fallback]);
    renderPage(<SignaturesPage />);
    fireEvent.change(await screen.findByLabelText("Search by name"), { target: { value: "  zzz " } });
    expect(await screen.findByText("Nothing found.")).toBeVisible();
    await waitFor(() => expect(api.sent("GET /signatures").some((r) => r.query.get("q") === "zzz")).toBe(true));
    expect(screen.queryByText("Create your company signature")).toBeNull();
    expect(screen.getByText("Pick a signature on the left or create a new one.")).toBeVisible();
    fireEvent.click(screen.getByRole("button", { name: "New signature" }));
    expect(screen.getByRole("checkbox", { name: "For tickets without a group" })).not.toBeChecked();
    fireEvent.click(screen.getByRole("tab", { name: "Defaults" }));
    expect(screen.getByRole("checkbox", { name: "Groups without their own signature" })).not.toBeChecked();
  });

  it("keeps Save off for a signature whose text is only an image, or without a name", async () => {
    server([fallback]);
    renderPage(<SignaturesPage />);
    fireEvent.click(await screen.findByRole("button", { name: "New signature" }));
    const save = screen.getByRole("button", { name: "Save" });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Logo" } });
    fireEvent.change(screen.getByLabelText("Signature text"), { target: { value: '<p><img src="https://cdn.example/logo.png"></p>' } });
    expect(save).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Signature text"), { target: { value: "<p>Northwind</p>" } });
    expect(save).toBeEnabled();
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "   " } });
    expect(save).toBeDisabled();
  });

  it("lists the groups as a tree, flat while searching, and marks defaults only of chosen groups", async () => {
    const { api } = server([fallback], { "PUT /signatures/s1": { body: { ...fallback, version: 4 } } });
    renderPage(<SignaturesPage />);
    fireEvent.click(await screen.findByRole("button", { name: /^Northwind/ }));
    fireEvent.click(screen.getByRole("tab", { name: "Groups" }));
    const returns = await screen.findByRole("checkbox", { name: "Returns" });
    expect(returns.closest("li")!.style.paddingInlineStart).toBe("16px");
    fireEvent.change(screen.getByLabelText("Find a group"), { target: { value: "RET" } });
    await waitFor(() => expect(screen.queryByRole("checkbox", { name: "Sales" })).toBeNull());
    expect(screen.getByRole("checkbox", { name: "Returns" }).closest("li")!.style.paddingInlineStart).toBe("0px");
    fireEvent.click(screen.getByRole("checkbox", { name: "Returns" }));
    fireEvent.change(screen.getByLabelText("Find a group"), { target: { value: "" } });
    fireEvent.click(await screen.findByRole("checkbox", { name: "Sales" }));

    fireEvent.click(screen.getByRole("tab", { name: "Defaults" }));
    const defaults = within(screen.getByRole("tabpanel", { name: "Defaults" }));
    expect(defaults.getAllByRole("checkbox").map((box) => box.getAttribute("aria-label") ?? "fallback")).toEqual([
      "fallback",
      "Default in the group Support",
      "Default in the group Returns",
    ]);
    fireEvent.click(defaults.getByRole("checkbox", { name: "Default in the group Returns" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.count("PUT /signatures/s1")).toBe(1));
    const sent = api.sent("PUT /signatures/s1")[0]!;
    expect(sent.headers.get("if-match")).toBe('"3"');
    expect((sent.body as CompanySignature).groups).toEqual([
      { group_id: "g-support", default: true },
      { group_id: "g-returns", default: true },
    ]);
  });

  it.each([
    [400, "Check the name, the text and the variables of the signature."],
    [409, "A signature of this name exists already."],
    [412, "The signature was changed elsewhere. Open it again."],
    [422, "The company has 500 signatures already."],
    [503, "Could not save the signature."],
  ])("shows a %i under the tabs", async (status, text) => {
    server([fallback], { "PUT /signatures/s1": { status, body: { code: "x" } } });
    renderPage(<SignaturesPage />);
    fireEvent.click(await screen.findByRole("button", { name: /^Northwind/ }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(messages()).toEqual([]);
  });

  it("duplicates a fallback into a copy that is neither the fallback nor a default, and opens it", async () => {
    const { api } = server([fallback]);
    renderPage(<SignaturesPage />);
    fireEvent.click(await screen.findByRole("button", { name: /^Northwind/ }));
    fireEvent.click(screen.getByRole("button", { name: "Duplicate" }));
    expect(await screen.findByRole("heading", { name: "Northwind (copy)" })).toBeVisible();
    expect(api.sent("POST /signatures")[0]!.body).toEqual({
      name: "Northwind (copy)",
      body_html: "<p>Regards</p>",
      body_text: "Regards",
      ungrouped: true,
      fallback: false,
      groups: [
        { group_id: "g-support", default: false },
        { group_id: "g-sales", default: false },
      ],
    });
    const entries = await screen.findAllByRole("button", { name: /^Northwind/ });
    await waitFor(() => expect(entries.map((entry) => entry.textContent)).toHaveLength(2));
    expect(screen.getByRole("button", { current: true })).not.toHaveTextContent("for groups without their own");
  });

  it("deletes after asking, with the version, and closes the editor", async () => {
    const state = server([fallback], {});
    state.api.set("DELETE /signatures/s1", () => {
      state.remove("s1");
      return { status: 204 };
    });
    renderPage(<SignaturesPage />);
    fireEvent.click(await screen.findByRole("button", { name: /^Northwind/ }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("alertdialog", { name: "Delete signature" });
    expect(dialog).toHaveTextContent("Delete the signature “Northwind”? Groups where it is the default are left without their own.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(messages()).toEqual(["Signature deleted"]));
    expect(state.api.sent("DELETE /signatures/s1")[0]!.headers.get("if-match")).toBe('"3"');
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(await screen.findByText("Create your company signature")).toBeVisible();
  });

  it("says when the list cannot be loaded", async () => {
    server([], { "GET /signatures": { status: 500, body: {} } });
    renderPage(<SignaturesPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not load the signatures.");
  });
});
