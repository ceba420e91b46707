import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Editor } from "@tiptap/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { ReplyComposer } from "./reply-composer";
import { sessionKey } from "./session-copy";

beforeAll(async () => {
  await initTexts("en");
  // jsdom has no layout: the editor's scrolling to the caret measures ranges, which then have no boxes.
  const range = Range.prototype as unknown as Record<string, unknown>;
  range.getClientRects ??= () => Object.assign([], { item: () => null });
  range.getBoundingClientRect ??= () => new DOMRect();
});
afterEach(() => {
  vi.unstubAllGlobals();
  sessionStorage.clear();
});

const me = { csrf_token: "c", stage: "active", user: { id: "me", name: "Anna", email: "anna@example.com", role: "agent" } };
const context = {
  templates: [],
  variables: {},
  recipients: { reply: { to: ["cust@example.com"], cc: [] }, reply_all: { to: ["cust@example.com"], cc: ["boss@example.com"] } },
  subject: { text: "Re: Order 5", marker: "[#5]" },
  max_message_bytes: 1000,
};

function script(extra: Script = {}): Script {
  return {
    "GET /auth/session": { body: me },
    "GET /tickets/t1/drafts": { body: { items: [] } },
    "GET /tickets/t1/reply-templates": { body: context },
    "GET /profiles/mine": { body: { formats: { new: "html", reply: "text", forward: "auto" } } },
    "GET /users": { body: { items: [] } },
    ...extra,
  };
}

async function show(extra: Script = {}, onDone = vi.fn()) {
  const server = serve(script(extra));
  renderPage(<ReplyComposer ticket="t1" onDone={onDone} />, { strict: false });
  const text = await screen.findByRole("textbox", { name: "Reply text" });
  return { server, text, onDone, u: userEvent.setup() };
}

describe("reply composer", () => {
  it("writes every edit to the session copy at once and begins from it again", async () => {
    const { text } = await show();
    fireEvent.change(text, { target: { value: "Hello there" } });
    expect(sessionStorage.getItem(sessionKey("t1"))).toBe("Hello there");
    expect(screen.getByRole("button", { name: "Send and resolve" })).toBeEnabled();
  });

  it("sends once per body: a repeat after a network failure keeps the key, a changed letter renews it", async () => {
    const replies: Array<{ key: string | null; body: unknown }> = [];
    let fail = true;
    const { text } = await show({
      "POST /tickets/t1/replies": (request) => {
        replies.push({ key: request.headers.get("Idempotency-Key"), body: request.body });
        if (fail) return new TypeError("Failed to fetch");
        return { status: 202, body: {} };
      },
    });
    fireEvent.change(text, { target: { value: "Answer" } });
    const send = screen.getByRole("button", { name: "Send" });
    fireEvent.click(send);
    await waitFor(() => expect(replies).toHaveLength(1));
    await waitFor(() => expect(send).toBeEnabled());
    fireEvent.click(send);
    await waitFor(() => expect(replies).toHaveLength(2));
    await waitFor(() => expect(send).toBeEnabled());
    expect(replies[1]!.key).toBe(replies[0]!.key);
    fireEvent.change(text, { target: { value: "Answer!" } });
    fail = false;
    fireEvent.click(send);
    await waitFor(() => expect(replies).toHaveLength(3));
    expect(replies[2]!.key).not.toBe(replies[0]!.key);
    expect(replies[2]!.body).toMatchObject({ body_text: "Answer!", then_status: "pending", locale: "en", to: ["cust@example.com"] });
    // A sent reply clears the composer and its session copy.
    await waitFor(() => expect(screen.getByRole("textbox", { name: "Reply text" })).toHaveValue(""));
    expect(sessionStorage.getItem(sessionKey("t1"))).toBeNull();
  });

  it("sends and resolves with Ctrl+Enter inside the composer", async () => {
    const { text, server, onDone } = await show({ "POST /tickets/t1/replies": { status: 202, body: {} } });
    fireEvent.change(text, { target: { value: "Done" } });
    fireEvent.keyDown(text, { key: "Enter", code: "Enter", ctrlKey: true });
    await waitFor(() => expect(server.count("POST /tickets/t1/replies")).toBe(1));
    expect(server.sent("POST /tickets/t1/replies")[0]!.body).toMatchObject({ then_status: "resolved" });
    await waitFor(() => expect(onDone).toHaveBeenCalledWith("t1"));
  });

  it("holds back a reply one byte over the limit until the big file goes as a link", async () => {
    const upload = { id: "u1", filename: "big.pdf", content_type: "application/pdf", size: 998, scan: "clean" };
    const { text, server } = await show({ "POST /tickets/t1/reply-attachments": { status: 201, body: upload } });
    fireEvent.change(text, { target: { value: "Hi!" } }); // 3 bytes + 998 = 1001
    const input = document.querySelector<HTMLInputElement>("[data-reply-file-input]")!;
    fireEvent.change(input, { target: { files: [new File(["x"], "big.pdf", { type: "application/pdf" })] } });
    await screen.findByRole("button", { name: "Remove big.pdf" });
    expect(server.sent("POST /tickets/t1/reply-attachments")[0]!.query.get("filename")).toBe("big.pdf");
    expect(screen.getByRole("alert")).toHaveTextContent("at most");
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
    fireEvent.click(screen.getByRole("checkbox", { name: "As link" }));
    expect(screen.getByRole("button", { name: "Send" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Remove big.pdf" }));
    expect(screen.queryByText("big.pdf")).toBeNull();
    await waitFor(() => expect(server.count("DELETE /tickets/t1/reply-attachments/u1")).toBe(1));
  });

  it("begins from the user's server draft and lists a colleague's", async () => {
    const drafts = {
      items: [
        { id: "d1", author_id: "me", version: "4", body_text: "Saved on the server", cc: ["boss@example.com"], updated_at: "2026-12-31T10:00:00Z" },
        { id: "d2", author_id: "bob", author_name: "Bob", version: "1", body_text: "Bob's words", updated_at: "2026-12-31T10:00:00Z" },
      ],
    };
    sessionStorage.setItem(sessionKey("t1"), "Older session text");
    const { text } = await show({ "GET /tickets/t1/drafts": { body: drafts } });
    expect(text).toHaveValue("Saved on the server");
    expect(screen.getByRole("button", { name: "Reply all" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("Bob is writing a reply")).toBeInTheDocument();
  });

  it("shows the conflict when a save meets a newer draft, and opening the saved one loads it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let mine: unknown[] = [];
      const { text, server } = await show({
        "GET /tickets/t1/drafts": () => ({ body: { items: mine } }),
        "PUT /tickets/t1/drafts/mine": () => {
          mine = [{ id: "d1", author_id: "me", version: "9", body_text: "From the laptop" }];
          return { status: 412, body: { code: "version_conflict" } };
        },
      });
      fireEvent.change(text, { target: { value: "From this device" } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(3_000);
      });
      await screen.findByText("This draft was saved on another device. Which text should stay?");
      expect(server.sent("PUT /tickets/t1/drafts/mine")[0]!.headers.get("If-None-Match")).toBe("*");
      fireEvent.click(screen.getByRole("button", { name: "Open the saved one" }));
      await waitFor(() => expect(screen.getByRole("textbox", { name: "Reply text" })).toHaveValue("From the laptop"));
    } finally {
      vi.useRealTimers();
    }
  });
});

// The editor is loaded and made twice per case, which takes its time on a busy machine.
describe("reply composer: a signature opened in the framed editor", { timeout: 30_000 }, () => {
  // The signature preview's frame measures its body once it loads; jsdom has no ResizeObserver.
  beforeEach(() => {
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        disconnect() {}
      },
    );
  });

  const signatures = {
    signature: { id: "s1", level: "user", name: "Mine", body_html: `<p>-- <br><a title="Shop" href="https://shop.example/">Northwind &amp; Co</a> <b>Ann</b></p>`, body_text: "-- \nNorthwind & Co, Ann" },
    signatures: [
      { id: "s1", level: "user", name: "Mine", body_html: `<p>-- <br><a title="Shop" href="https://shop.example/">Northwind &amp; Co</a> <b>Ann</b></p>`, body_text: "-- \nNorthwind & Co, Ann" },
      { id: "s2", level: "team", name: "Sales", body_html: "<p>Bob from sales</p>", body_text: "Bob from sales" },
    ],
  };

  /** The framed editor in the composer, once it holds the text (it is made again when the draft is replaced). */
  async function editorHolding(text: string): Promise<Editor> {
    let found: Editor | null = null;
    await waitFor(() => {
      const box = screen.getByRole("textbox", { name: "Reply text" }) as HTMLElement & { editor?: Editor };
      expect(box.editor?.isDestroyed).toBe(false);
      expect(box.textContent).toContain(text);
      found = box.editor!;
    });
    return found!;
  }

  async function pick(u: ReturnType<typeof userEvent.setup>, action: string) {
    await u.click(screen.getByRole("button", { name: "Signature" }));
    const panel = screen.getByRole("group", { name: "Signature" });
    await u.click(within(panel).getByRole("button", { name: action }));
  }

  const count = (html: string, piece: string) => html.split(piece).length - 1;

  it.each([
    ["protected again", "Protect the signature from editing", { mine: 1, sales: 0, marker: "placed" }],
    ["switched to another", "Sales", { mine: 0, sales: 1, marker: "placed" }],
    ["removed", "Remove the signature from the message", { mine: 0, sales: 0, marker: "removed" }],
  ])("after the editor wrote it back, %s, it goes out exactly as often as placed", async (_case, action, expected) => {
    const { server, u } = await show({
      "GET /profiles/mine": { body: { formats: { new: "html", reply: "html", forward: "auto" } } },
      "GET /tickets/t1/reply-templates": { body: { ...context, ...signatures } },
      "PUT /tickets/t1/drafts/mine": { body: { version: "1" } },
      "POST /tickets/t1/replies": { status: 202, body: {} },
    });
    const first = await editorHolding("");
    act(() => {
      first.chain().focusReplyStart().insertContent("Thanks for writing.").run();
    });
    await pick(u, "Allow editing the signature");
    // The editor is made again with the signature in the answer; a word typed there makes it write
    // the whole answer back in its own form.
    const second = await editorHolding("Northwind & Co");
    expect(second).not.toBe(first);
    act(() => {
      second.chain().focusReplyStart().insertContent("Hello. ").run();
    });
    await pick(u, action);
    await editorHolding("Hello. Thanks for writing.");
    expect(screen.getByRole("textbox", { name: "Reply text" }).textContent).not.toContain("Northwind");

    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(server.count("POST /tickets/t1/replies")).toBe(1));
    const sent = server.sent("POST /tickets/t1/replies")[0]!.body as { body_html: string; body_text: string; signature?: string };
    expect(sent.body_html).toContain("Hello. Thanks for writing.");
    expect({ mine: count(sent.body_html, "Northwind &amp; Co"), sales: count(sent.body_html, "Bob from sales"), marker: sent.signature }).toEqual(expected);
    expect(count(sent.body_text, "Northwind & Co")).toBe(expected.mine);
  });
});
