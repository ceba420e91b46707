import { fireEvent, screen, waitFor } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { newQueryClient, renderPage } from "@/test/render";
import { serve, type Reply } from "@/test/server";
import { SignatureRequiredSwitch } from "./required-switch";
import { MailboxSignaturePanel, OwnSignatureCard } from "./single-signature-editor";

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

describe("SingleSignatureEditor", () => {
  it.each([
    ["own", "/me/signature", <OwnSignatureCard key="own" />],
    ["mailbox", "/mail-accounts/m1/signature", <MailboxSignaturePanel key="mailbox" mailboxId="m1" />],
  ])("%s: creates with If-None-Match, then changes with If-Match, and says when it went stale", async (_source, path, page) => {
    const api = serve({
      [`GET ${path}`]: { status: 404, body: { code: "not_found" } },
      [`PUT ${path}`]: [
        { status: 201, body: { version: 1, body_html: "<p>Mira</p>", body_text: "Mira" } },
        { status: 412, body: { code: "version_conflict" } },
      ],
    });
    renderPage(page);
    const field = await screen.findByLabelText("Signature text");
    expect(screen.queryByRole("button", { name: "Delete signature" })).toBeNull();
    const save = screen.getByRole("button", { name: "Save" });
    expect(save).toBeDisabled();
    fireEvent.change(field, { target: { value: "<p>Mira</p>" } });
    fireEvent.click(save);
    expect(await screen.findByText("Signature saved")).toBeVisible();
    const first = api.sent(`PUT ${path}`)[0]!;
    expect(first.headers.get("if-none-match")).toBe("*");
    expect(first.headers.get("if-match")).toBeNull();
    expect(first.body).toEqual({ body_html: "<p>Mira</p>", body_text: "Mira" });
    expect(await screen.findByRole("button", { name: "Delete signature" })).toBeVisible();

    fireEvent.change(field, { target: { value: "<p>Mira B.</p>" } });
    expect(screen.queryByText("Signature saved")).toBeNull();
    fireEvent.click(save);
    expect(await screen.findByText("The signature was changed elsewhere. Reload the page.")).toBeVisible();
    const second = api.sent(`PUT ${path}`)[1]!;
    expect([second.headers.get("if-match"), second.headers.get("if-none-match")]).toEqual(['"1"', null]);
    expect(second.headers.get("idempotency-key")).not.toBe(first.headers.get("idempotency-key"));
    expect(messages()).toEqual([]);
  });

  it("keeps one idempotency key for the same payload and precondition", async () => {
    const api = serve({
      "GET /me/signature": { status: 404, body: {} },
      "PUT /me/signature": [new TypeError("offline"), { status: 201, body: { version: 1, body_html: "<p>A</p>", body_text: "A" } }],
    });
    renderPage(<OwnSignatureCard />);
    fireEvent.change(await screen.findByLabelText("Signature text"), { target: { value: "<p>A</p>" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Couldn’t save the signature.")).toBeVisible();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Signature saved")).toBeVisible();
    const [a, b] = api.sent("PUT /me/signature");
    expect(b!.headers.get("idempotency-key")).toBe(a!.headers.get("idempotency-key"));
  });

  it("removes with the version and starts again empty; a 400 says what may be wrong", async () => {
    const client = newQueryClient();
    const api = serve({
      "GET /me/signature": { body: { version: 5, body_html: "<p>Old</p>", body_text: "Old" } },
      "PUT /me/signature": { status: 400, body: { code: "invalid_request" } },
      "DELETE /me/signature": { status: 204 },
    });
    renderPage(<OwnSignatureCard />, { queryClient: client });
    const field = await screen.findByLabelText("Signature text");
    expect(field).toHaveValue("<p>Old</p>");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("The signature is empty, too long or has an unknown variable.")).toBeVisible();
    fireEvent.click(screen.getByRole("button", { name: "Delete signature" }));
    await waitFor(() => expect(screen.getByLabelText("Signature text")).toHaveValue(""));
    expect(api.sent("DELETE /me/signature")[0]!.headers.get("if-match")).toBe('"5"');
    expect(client.getQueryData(["/me/signature"])).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete signature" })).toBeNull();
    expect(screen.queryByText("The signature is empty, too long or has an unknown variable.")).toBeNull();
  });

  it("says when the signature cannot be loaded", async () => {
    serve({ "GET /me/signature": { status: 500, body: {} } });
    renderPage(<OwnSignatureCard />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn’t load the signature.");
    expect(screen.queryByLabelText("Signature text")).toBeNull();
  });
});

describe("SignatureRequiredSwitch", () => {
  it("shows the value being saved, sends the saved time zone, and returns on failure", async () => {
    let answer: () => void = () => {};
    const api = serve({
      "GET /tenant/settings": { body: { timezone: "Asia/Tokyo", signature_required: false, ai_enabled: true } },
      "PUT /tenant/settings": () =>
        new Promise<Reply>((resolve) => (answer = () => resolve({ body: { timezone: "Asia/Tokyo", signature_required: true, ai_enabled: true } }))),
    });
    renderPage(<SignatureRequiredSwitch />);
    const box = await screen.findByRole("checkbox", { name: "Signature required" });
    expect(box).not.toBeChecked();
    fireEvent.click(box);
    await waitFor(() => expect(box).toBeDisabled());
    expect(box).toBeChecked();
    answer();
    await waitFor(() => expect(messages()).toEqual(["Company settings saved."]));
    expect(box).toBeEnabled();
    expect(box).toBeChecked();
    expect(api.sent("PUT /tenant/settings")[0]!.body).toEqual({ timezone: "Asia/Tokyo", signature_required: true });

    api.set("PUT /tenant/settings", { status: 500, body: {} });
    fireEvent.click(box);
    await waitFor(() => expect(messages()).toContain("Could not save company settings."));
    await waitFor(() => expect(box).toBeEnabled());
    expect(box).toBeChecked();
  });

  it("is not shown while the settings cannot be read", async () => {
    serve({ "GET /tenant/settings": { status: 403, body: {} } });
    const { container, queryClient } = renderPage(<SignatureRequiredSwitch />);
    await waitFor(() => expect(queryClient.getQueryState(["/tenant/settings"])?.status).toBe("error"));
    expect(container.querySelector("input")).toBeNull();
  });
});
