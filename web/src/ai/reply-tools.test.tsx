import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import type { ComposerApi } from "@/composer/parts";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { useReplyAiTools } from "./reply-tools";

beforeAll(async () => {
  await initTexts("en");
});

const replaced: string[] = [];

/** A composer stand-in: a plain text that the tools replace, and what sending would take. */
function Composer() {
  const [text, setText] = useState("");
  const api: ComposerApi = {
    ticket: "t1",
    context: undefined,
    contextFailed: false,
    retryContext: () => {},
    draft: { text },
    framed: false,
    busy: false,
    outgoingText: text,
    replaceText: (next) => {
      replaced.push(next);
      setText(next);
    },
    insertBlock: () => {},
    applyTemplate: () => {},
    signature: { placed: null, open: null },
    setSignature: () => {},
  };
  const parts = useReplyAiTools(api);
  return (
    <div>
      {parts.aiTools}
      <textarea aria-label="Reply text" value={text} onChange={(event) => setText(event.target.value)} />
      {parts.aiPanel}
      <output data-testid="outcome">{JSON.stringify({ translated: parts.translated ?? null, untranslated: parts.untranslated ?? false })}</output>
    </div>
  );
}

const outcome = () => JSON.parse(screen.getByTestId("outcome").textContent ?? "{}") as { translated: string | null; untranslated: boolean };
const ready: Script = { "GET /ai/status": { body: { enabled: true, available: true } } };

function show(script: Script) {
  replaced.length = 0;
  const server = serve({ ...ready, ...script });
  renderPage(<Composer />, { strict: false });
  return { server, u: userEvent.setup() };
}

describe("reply AI tools", () => {
  it("puts an AI draft in as text, turns translation on with the customer's language and translates exactly that text", async () => {
    const { server, u } = show({
      "POST /tickets/t1/ai-reply": { body: { text: "<b>Hello</b>\nSecond line", customer_language: "FI" } },
      "POST /tickets/t1/reply-translation": (request) => ({ body: { text: `fi: ${(request.body as { text: string }).text}` } }),
    });
    await u.click(await screen.findByRole("button", { name: "Reply with AI" }));
    await screen.findByText("fi: <b>Hello</b>\nSecond line", { normalizer: (s) => s });
    expect(replaced).toEqual(["<b>Hello</b>\nSecond line"]);
    expect(server.sent("POST /tickets/t1/ai-reply")[0]!.body).toEqual({ language: "en" });
    expect(server.sent("POST /tickets/t1/reply-translation")[0]!.body).toEqual({ text: "<b>Hello</b>\nSecond line", target: "fi" });
    expect(outcome()).toEqual({ translated: "fi: <b>Hello</b>\nSecond line", untranslated: false });
    // A language outside the offered list comes first.
    expect(screen.getByRole("combobox")).toHaveTextContent("FI");
  });

  it("blocks sending after one changed character until the translation is updated; turning it off unblocks", async () => {
    const { u } = show({ "POST /tickets/t1/reply-translation": (request) => ({ body: { text: `de: ${(request.body as { text: string }).text}` } }) });
    await u.type(await screen.findByRole("textbox", { name: "Reply text" }), "Hallo");
    expect(outcome()).toEqual({ translated: null, untranslated: false });
    await u.click(await screen.findByRole("button", { name: "Reply through translation" }));
    expect(outcome()).toEqual({ translated: "", untranslated: true });
    expect(screen.getByText("Write the reply and press «Update translation»")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Update translation" }));
    await waitFor(() => expect(outcome()).toEqual({ translated: "de: Hallo", untranslated: false }));
    await u.type(screen.getByRole("textbox", { name: "Reply text" }), "!");
    expect(outcome()).toEqual({ translated: "", untranslated: true });
    expect(screen.getByText("The text changed — update the translation to send")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Reply without translation" }));
    expect(outcome()).toEqual({ translated: null, untranslated: false });
  });

  it.each([
    [{ status: 400, body: { code: "unknown" }, headers: { "content-type": "application/problem+json" } }, "The text is too long to translate"],
    [{ status: 400, body: { code: "ai_disabled" }, headers: { "content-type": "application/problem+json" } }, "AI is off in the company settings"],
  ])("shows a failed translation in place", async (answer, text) => {
    const { u } = show({ "POST /tickets/t1/reply-translation": answer });
    await u.type(await screen.findByRole("textbox", { name: "Reply text" }), "Hallo");
    await u.click(await screen.findByRole("button", { name: "Reply through translation" }));
    await u.click(screen.getByRole("button", { name: "Update translation" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(outcome().untranslated).toBe(true);
  });
});
