import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { ArchivePage } from "./archive-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const message = { id: "a1", subject: "Invoice 42", from: "buyer@example.net", date: "2026-03-29T08:00:00Z", has_attachments: true, tickets: [5, 7] };
const nameless = { id: "a2", subject: "", from: "", date: "2026-03-28T08:00:00Z", has_attachments: false, tickets: [] };

function script(extra: Script = {}): Script {
  return {
    "GET /profiles/mine": { body: { id: null, rights: null } },
    "GET /archive/messages": { body: { items: [message, nameless], next_cursor: null } },
    "GET /archive/messages/a1/content": { body: { body_html: "<p>Hello</p>", size_bytes: 10 } },
    ...extra,
  };
}

describe("ArchivePage", { timeout: 60_000 }, () => {
  it("lists messages with their fallbacks and sends dates as local midnights, until exclusive", async () => {
    const server = serve(script());
    renderPage(<ArchivePage role="admin" />);
    const row = (await screen.findByText("Invoice 42")).closest("button")!;
    expect(within(row).getByRole("img", { name: "Has attachments" })).toBeDefined();
    expect(row).toHaveTextContent("buyer@example.net ·");
    expect(row).toHaveTextContent("· ticket #5, ticket #7");
    const other = screen.getByText("No subject").closest("button")!;
    expect(other).toHaveTextContent("Unknown sender");
    expect(screen.getByText("Any date")).toBeVisible();

    fireEvent.change(screen.getByLabelText("From date"), { target: { value: "2026-03-29" } });
    fireEvent.change(screen.getByLabelText("Until (exclusive)"), { target: { value: "2026-03-30" } });
    await waitFor(() => expect(server.requests.at(-1)!.query.get("until")).toBe("2026-03-29T22:00:00.000Z"));
    expect(server.requests.at(-1)!.query.get("from")).toBe("2026-03-28T23:00:00.000Z");

    fireEvent.click(screen.getAllByRole("button", { name: "Clear date" })[1]!);
    expect(screen.getByLabelText("Until (exclusive)")).toHaveFocus();
    fireEvent.click(screen.getByRole("button", { name: "Reset dates" }));
    expect(screen.getByLabelText("From date")).toHaveFocus();
    expect(screen.getByText("Any date")).toBeVisible();
  });

  it("shows no restore without the archive right, but previews", async () => {
    serve(script({ "GET /profiles/mine": { body: { id: "p", rights: [] } } }));
    renderPage(<ArchivePage role="auditor" />);
    fireEvent.click((await screen.findByText("Invoice 42")).closest("button")!);
    const preview = await screen.findByRole("region", { name: "Archived message preview" });
    expect(within(preview).getByRole("heading", { name: "Invoice 42" })).toHaveFocus();
    expect(within(preview).getByRole("button", { name: "Download EML" })).toBeVisible();
    expect(within(preview).queryByRole("button", { name: "Restore to ticket" })).toBeNull();
  });

  it("restores with one key across a retry and a new one after a success, toasts the ticket with a link and gives the focus back", async () => {
    const user = userEvent.setup({ delay: null });
    const server = serve(
      script({
        "POST /archive/messages/a1/restore": [new TypeError("Failed to fetch"), { body: { created: false, number: 77, id: "t/77" } }],
      }),
    );
    renderPage(<ArchivePage role="admin" />);
    const row = (await screen.findByText("Invoice 42")).closest("button")!;
    await user.click(row);
    const preview = await screen.findByRole("region", { name: "Archived message preview" });
    const restore = await within(preview).findByRole("button", { name: "Restore to ticket" });
    await user.click(restore);
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Could not restore the message."]));
    toast.dismiss();
    await waitFor(() => expect(restore).toBeEnabled());
    await user.click(restore);
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Message was already restored to ticket #77"]));
    expect(toast.snapshot()[0]!.action).toMatchObject({ label: "Open ticket", href: "/?ticket=t%2F77" });
    toast.dismiss();
    await waitFor(() => expect(restore).toBeEnabled());
    await user.click(restore);
    await waitFor(() => expect(server.count("POST /archive/messages/a1/restore")).toBe(3));
    const keys = server.sent("POST /archive/messages/a1/restore").map((request) => request.headers.get("idempotency-key"));
    expect(keys[0]).toBeTruthy();
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);

    await user.click(within(preview).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("region", { name: "Archived message preview" })).toBeNull();
    expect(row).toHaveFocus();
  });

  it.each<[string, Script, string]>([
    ["the empty archive", { "GET /archive/messages": { body: { items: [], next_cursor: null } } }, "There are no messages in the archive yet — messages from tickets purged from the trash appear here."],
    ["a failure", { "GET /archive/messages": { status: 500, body: { code: "internal" } } }, "Could not load the archive."],
  ])("says so for %s", async (_name, extra, text) => {
    serve(script(extra));
    renderPage(<ArchivePage role="admin" />);
    expect(await screen.findByText(text)).toBeVisible();
  });
});
