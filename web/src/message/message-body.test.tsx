import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { MessageBody, type MessageSummary } from "./message-body";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => vi.unstubAllGlobals());

const CONTENT = "GET /tickets/t1/messages/m1/content";
const message: MessageSummary = { id: "m1", direction: "in", has_attachments: false, sender_check: "verified", body_text: "Hello there" };
const problem = (status: number, code: string) => ({ status, body: { code, title: "x" }, headers: { "content-type": "application/problem+json" } });

function show(script: Script, summary: MessageSummary = message) {
  const server = serve(script);
  // Outside strict mode: its second mount would drop and fetch again the content, which is kept
  // only while a view uses it, and the request counts are what these tests check.
  renderPage(<MessageBody ticket="t1" message={summary} />, { strict: false });
  return { server, u: userEvent.setup() };
}

describe("message body", () => {
  it.each([
    ["message_erased", 410, "The original is unavailable because its encryption keys were erased."],
    ["message_too_large", 413, "This message is too large to preview. Text view is still available."],
    ["not_found", 404, "Message not found or access is no longer available."],
  ])("shows %s without retrying or offering a retry", async (code, status, text) => {
    const { server } = show({ [CONTENT]: problem(status, code) });
    await screen.findByText(text);
    expect(screen.queryByRole("button", { name: "Retry" })).toBeNull();
    expect(server.count(CONTENT)).toBe(1);
  });

  it.each([
    ["a server error, retried once", 500, 2],
    ["a refused request, not retried", 400, 1],
  ])("offers a retry after %s", async (_, status, requests) => {
    const { server, u } = show({ [CONTENT]: problem(status, "internal") });
    await screen.findByText("Could not load the original message. Try again.", {}, { timeout: 8_000 });
    expect(server.count(CONTENT)).toBe(requests);
    server.set(CONTENT, { body: { body_html: null, is_encrypted: true, deliveries: [] } });
    await u.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("This message is encrypted. Decryption is not supported.");
  });

  it("asks for HTML first, for the source in Source and for nothing in Text; no HTML switches to Text once", async () => {
    const { server, u } = show({
      [CONTENT]: (request) =>
        request.query.get("format") === "source"
          ? { body: { source: "From: a@b.test\r\n\r\nHi", source_truncated: true, size_bytes: 2048, deliveries: [] } }
          : { body: { body_html: null, is_encrypted: false, deliveries: [] } },
    });
    await waitFor(() => expect(screen.getByRole("tab", { name: "Text" })).toHaveAttribute("aria-selected", "true"));
    expect(screen.getByText("Hello there")).toBeInTheDocument();
    expect(server.sent(CONTENT).map((r) => r.query.toString())).toEqual(["format=html"]);

    await u.click(screen.getByRole("tab", { name: "Source" }));
    expect(await screen.findByRole("textbox", { name: "Original message MIME" })).toHaveValue("From: a@b.test\n\nHi");
    expect(screen.getByText("Original MIME · 2 KB")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Copy displayed excerpt" })).toBeInTheDocument();
    expect(server.sent(CONTENT).map((r) => r.query.get("format"))).toEqual(["html", "source"]);

    // Picked by the user, HTML stays even without an HTML part.
    await u.click(screen.getByRole("tab", { name: "HTML" }));
    await screen.findByText("This message has no HTML part. Switch to Text.");
    expect(screen.getByRole("tab", { name: "HTML" })).toHaveAttribute("aria-selected", "true");
  });

  it("offers Attachments with their number only for a message that has them", async () => {
    show(
      {
        [CONTENT]: { body: { body_html: null, is_encrypted: true, deliveries: [] } },
        "GET /tickets/t1/messages/m1/attachments": { body: { attachments: [{ id: "a1", filename: "a.pdf", content_type: "application/pdf", size: 10, scan: "clean", is_inline: false }] } },
      },
      { ...message, has_attachments: true },
    );
    await screen.findByRole("tab", { name: "Attachments (1)" });
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["Text", "HTML", "Source", "Attachments (1)"]);
  });
});

describe("message translation", () => {
  const TRANSLATE = "POST /tickets/t1/messages/m1/translation";
  const ready = { [CONTENT]: { body: { body_html: null, deliveries: [] } }, "GET /ai/status": { body: { enabled: true, available: true } } };

  it("translates into the agent language, shows the result and hides it again", async () => {
    const { server, u } = show({ ...ready, [TRANSLATE]: { body: { source_language: "de", subject: "Betreff übersetzt", text: "Line one\nLine two" } } });
    await u.click(await screen.findByRole("button", { name: "Translate" }));
    const panel = await screen.findByRole("region", { name: "Translation of the letter" });
    expect(panel).toHaveTextContent("Translated from DE");
    expect(panel).toHaveTextContent("Betreff übersetzt");
    expect(server.sent(TRANSLATE)[0]!.body).toEqual({ target: "en" });
    await u.click(screen.getByRole("button", { name: "Hide translation" }));
    expect(screen.queryByRole("region", { name: "Translation of the letter" })).toBeNull();
  });

  it.each([
    [problem(400, "ai_refused"), "The model declined this letter"],
    [problem(400, "unknown"), "The text is too long to translate"],
    [problem(502, "unknown"), "That did not work, try again"],
  ])("shows a failure in place: %j", async (answer, text) => {
    const { u } = show({ ...ready, [TRANSLATE]: answer });
    await u.click(await screen.findByRole("button", { name: "Translate" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });

  it.each([
    { enabled: false, available: true },
    { enabled: true, available: false },
  ])("offers no translation while AI is %j", async (status) => {
    const { server } = show({ ...ready, "GET /ai/status": { body: status } });
    await screen.findByText("Hello there");
    await waitFor(() => expect(server.count("GET /ai/status")).toBe(1));
    expect(screen.queryByRole("button", { name: "Translate" })).toBeNull();
  });
});
