import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { TemplatesPage } from "./templates-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const slot = "<p>{{reply.body}}</p>";
// Written as a server keeps it, not as the editor serialises it: <b> becomes <strong>, blanks between blocks go.
const friendly = { id: "t1", version: 3, name: "Friendly", body_html: `<p>Hi <b>{{customer.name}}</b></p>\n${slot}`, body_text: "" };
const formal = { id: "t2", version: 1, name: "Formal", body_html: `<p>Dear customer</p>${slot}`, body_text: "" };

function script(extra: Script = {}): Script {
  return {
    "GET /reply-templates": { body: { templates: [friendly, formal], defaults: [{ scope: "mailbox", target_id: "m1", template_id: "t2", version: 5 }] } },
    "GET /mail-accounts": { body: { mail_accounts: [{ id: "m1", address: "shop@example.com" }] } },
    "GET /ticket-groups": { body: { groups: [{ id: "g1", name: "Returns" }] } },
    "GET /text-blocks": { body: { items: [] } },
    ...extra,
  };
}

async function openTemplate(user: ReturnType<typeof userEvent.setup>, name: string) {
  await user.click(await screen.findByRole("combobox", { name: "Select a template to edit" }));
  await user.click(await screen.findByRole("option", { name }));
  await waitFor(() => expect(screen.getByLabelText("Template name")).toHaveValue(name));
}

const save = () => screen.getByRole("button", { name: "Save template" });

describe("templates page", () => {
  it("opens a template without counting it as an edit, and counts a rename", async () => {
    serve(script());
    const user = userEvent.setup();
    renderPage(<TemplatesPage />);
    await openTemplate(user, "Friendly");
    await screen.findByRole("textbox", { name: "Template content" });
    expect(save()).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Discard changes" })).toBeNull();
    expect(screen.getByRole("combobox", { name: "Select a template to edit" })).not.toHaveAttribute("data-disabled");

    await user.type(screen.getByLabelText("Template name"), "!");
    expect(save()).toBeEnabled();
    expect(screen.getByText("Save or discard changes before selecting another template.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Create template" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.getByLabelText("Template name")).toHaveValue("Friendly");
    expect(save()).toBeDisabled();
  });

  it("refuses a second slot, offers the slot only when none is there, and puts it in place of the HTML selection", async () => {
    const server = serve(script({ "POST /reply-templates": { status: 201, body: { ...formal, id: "t9", name: "Short" } } }));
    const user = userEvent.setup();
    renderPage(<TemplatesPage />);
    await screen.findByRole("textbox", { name: "Template content" });
    await user.click(screen.getByRole("button", { name: "HTML" }));
    const area = screen.getByRole("textbox", { name: "Template HTML" }) as HTMLTextAreaElement;
    const insert = screen.getByRole("button", { name: "Insert answer slot" });
    expect(insert).toBeDisabled();

    fireEvent.change(area, { target: { value: `${slot}${slot}` } });
    expect(screen.getByRole("alert")).toHaveTextContent("The answer goes in a standalone paragraph {{reply.body}}.");
    fireEvent.change(area, { target: { value: "<div>{{reply.body}}</div>" } });
    expect(insert).toBeDisabled();

    fireEvent.change(area, { target: { value: "<p>Hi</p>XX<p>Bye</p>" } });
    area.setSelectionRange(9, 11);
    expect(insert).toBeEnabled();
    await user.click(insert);
    expect(area.value).toBe(`<p>Hi</p>${slot}<p>Bye</p>`);
    expect(area.selectionStart).toBe(9 + slot.length);
    expect(screen.queryByRole("alert")).toBeNull();

    // A new template may be saved unchanged in its HTML once it has a name.
    await user.type(screen.getByLabelText("Template name"), "  Short ");
    await user.click(save());
    await waitFor(() => expect(server.count("POST /reply-templates")).toBe(1));
    expect(server.sent("POST /reply-templates")[0]!.body).toEqual({ name: "Short", body_html: `<p>Hi</p>${slot}<p>Bye</p>`, body_text: "Hi\n\n{{reply.body}}\n\nBye" });
    expect(server.sent("POST /reply-templates")[0]!.headers.get("idempotency-key")).toBeTruthy();
  });

  it("on a stale save keeps the input, and the reload brings the current version", async () => {
    const server = serve(
      script({
        "PUT /reply-templates/t1": { status: 412, body: { status: 412, code: "version_conflict" } },
      }),
    );
    const user = userEvent.setup();
    renderPage(<TemplatesPage />);
    await openTemplate(user, "Friendly");
    await user.clear(screen.getByLabelText("Template name"));
    await user.type(screen.getByLabelText("Template name"), "Warm");
    await user.click(save());
    await screen.findByText(/Another person changed these settings/);
    expect(screen.getByLabelText("Template name")).toHaveValue("Warm");
    expect(server.sent("PUT /reply-templates/t1")[0]!.headers.get("if-match")).toBe('"3"');

    server.set("GET /reply-templates", { body: { templates: [{ ...friendly, version: 4, name: "Friendly (new)" }, formal], defaults: [] } });
    await user.click(screen.getByRole("button", { name: "Discard edits and load the current version" }));
    await waitFor(() => expect(screen.getByLabelText("Template name")).toHaveValue("Friendly (new)"));
    expect(screen.queryByText(/Another person changed these settings/)).toBeNull();
    expect(save()).toBeDisabled();
    await user.type(screen.getByLabelText("Template name"), "!");
    server.set("PUT /reply-templates/t1", { body: { ...friendly, version: 5 } });
    await user.click(save());
    await waitFor(() => expect(server.count("PUT /reply-templates/t1")).toBe(2));
    expect(server.sent("PUT /reply-templates/t1")[1]!.headers.get("if-match")).toBe('"4"');
  });

  it("shows the in-use text when a default still names the template", async () => {
    const server = serve(script({ "DELETE /reply-templates/t2": { status: 409, body: { status: 409, code: "template_in_use" } } }));
    const user = userEvent.setup();
    renderPage(<TemplatesPage />);
    await openTemplate(user, "Formal");
    await user.click(screen.getByRole("button", { name: "Delete template" }));
    const confirm = screen.getByRole("group", { name: "Delete template" });
    expect(confirm).toHaveTextContent("Delete «Formal»? Saved drafts and sent messages will remain.");
    await user.click(within(confirm).getByRole("button", { name: "Delete template" }));
    await screen.findByText("Remove this template’s mailbox, group and global assignments first.");
    expect(server.sent("DELETE /reply-templates/t2")[0]!.headers.get("if-match")).toBe('"1"');
  });

  it("shows each row's current default and assigns with the expected version", async () => {
    const server = serve(script({ "PUT /reply-template-defaults": { body: {} } }));
    const user = userEvent.setup();
    renderPage(<TemplatesPage />);
    const mailbox = await screen.findByRole("combobox", { name: "Default template: shop@example.com" });
    expect(mailbox).toHaveTextContent("Formal");
    expect(screen.getByRole("combobox", { name: "Default template: Global template" })).toHaveTextContent("No template");
    const group = screen.getByRole("combobox", { name: "Default template: Returns" });
    expect(group).toHaveTextContent("Use the next level");

    await user.click(mailbox);
    await user.click(await screen.findByRole("option", { name: "Use the next level" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Template settings saved"]));
    await user.click(group);
    await user.click(await screen.findByRole("option", { name: "Friendly" }));
    await waitFor(() => expect(server.count("PUT /reply-template-defaults")).toBe(2));
    expect(server.sent("PUT /reply-template-defaults").map((request) => request.body)).toEqual([
      { scope: "mailbox", target_id: "m1", template_id: null, expected_version: 5 },
      { scope: "group", target_id: "g1", template_id: "t1", expected_version: 0 },
    ]);
    expect(server.count("GET /reply-templates")).toBeGreaterThanOrEqual(3);
  });
});
