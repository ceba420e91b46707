import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { initTexts } from "@/i18n";
import { serve } from "@/test/server";
import type { Editor } from "@tiptap/react";
import { framedValue, splitFramedValue } from "./framed";
import { RichEditor } from "./rich-editor";
import type { RichEditorProps } from "./rich-editor-view";
import { pictureCache } from "./shared-pictures";

beforeAll(async () => {
  await initTexts("en");
  // jsdom has no layout: the editor's scrolling to the caret measures ranges, which then have no boxes.
  const range = Range.prototype as unknown as Record<string, unknown>;
  range.getClientRects ??= () => Object.assign([], { item: () => null });
  range.getBoundingClientRect ??= () => new DOMRect();
});
afterEach(() => vi.unstubAllGlobals());

/** The editor under a parent that keeps its value, as a screen does. */
async function mount(initial: string, props: Partial<RichEditorProps> = {}) {
  const changes: string[] = [];
  let editor: Editor | null = null;
  let setOutside: (value: string) => void = () => {};
  function Host() {
    const [value, setValue] = useState(initial);
    setOutside = setValue;
    return (
      <RichEditor
        label="Reply text"
        {...props}
        value={value}
        onChange={(html) => {
          changes.push(html);
          setValue(html);
        }}
        onReady={(made) => (editor = made)}
      />
    );
  }
  render(<Host />);
  const box = await screen.findByRole("textbox", { name: "Reply text" });
  // The editor is told to the host as it is made; events reach it once its view is the box in the page.
  await waitFor(() => {
    expect(editor).not.toBeNull();
    expect((editor as unknown as Editor).view.dom).toBe(box);
  });
  return { editor: editor as unknown as Editor, changes, setOutside: (value: string) => act(() => setOutside(value)) };
}

const FRAME = framedValue({ header: "<p>Dear customer,</p>", body: "<p>Answer</p>", footer: "<p>Kind regards</p>" });

describe("rich editor: framed document", () => {
  it.each([
    ["typing in the answer", (e: Editor) => e.chain().focus().insertContent("more ").run()],
    ["backspace at the start of the answer", (e: Editor) => e.chain().setTextSelection(e.state.doc.child(0).nodeSize + 2).joinBackward().run()],
    ["delete at the end of the answer", (e: Editor) => e.chain().setTextSelection(e.state.doc.child(0).nodeSize + e.state.doc.child(1).nodeSize - 2).joinForward().run()],
    ["select-all and delete", (e: Editor) => e.commands.selectAll() && e.commands.deleteSelection()],
    ["select-all and delete in one step", (e: Editor) => e.chain().selectAll().deleteSelection().run()],
    ["a deletion across the header's border", (e: Editor) => e.chain().deleteRange({ from: 3, to: e.state.doc.child(0).nodeSize + 4 }).run()],
  ])("keeps header and footer through %s", async (_name, edit) => {
    const { editor } = await mount(FRAME, { framed: true });
    act(() => {
      edit(editor);
    });
    const parts = splitFramedValue(editor.getHTML());
    expect(parts.header).toBe("<p>Dear customer,</p>");
    expect(parts.footer).toBe("<p>Kind regards</p>");
  });

  it("empties the answer on select-all and delete, keeping three regions", async () => {
    const { editor, changes } = await mount(FRAME, { framed: true });
    act(() => {
      editor.commands.selectAll();
      editor.commands.deleteSelection();
    });
    expect(splitFramedValue(changes.at(-1)!)).toEqual({ header: "<p>Dear customer,</p>", body: "", footer: "<p>Kind regards</p>" });
  });

  it("puts the caret at the start of the answer when asked to focus", async () => {
    const { editor } = await mount(FRAME, { framed: true, autoFocus: true });
    act(() => {
      editor.commands.insertContent("X");
    });
    expect(splitFramedValue(editor.getHTML()).body).toBe("<p>XAnswer</p>");
  });
});

describe("rich editor: values", () => {
  it("does not move the caret when the parent hands back the value it just emitted", async () => {
    const { editor, changes } = await mount("<p>Hello world</p>");
    act(() => {
      editor.chain().setTextSelection(6).insertContent(",").run();
    });
    expect(changes.at(-1)).toBe("<p>Hello, world</p>");
    expect(editor.state.selection.from).toBe(7);
  });

  it("replaces the content for another value from outside without emitting a change", async () => {
    const { editor, changes, setOutside } = await mount("<p>Old</p>");
    setOutside("<p>New text</p>");
    expect(editor.getHTML()).toBe("<p>New text</p>");
    expect(changes).toEqual([]);
  });

  it.each([
    ["an image keeps its address in the output", '<p>a <img src="https://x.example/p.png" alt="Logo" width="20"></p>', '<p>a <img src="https://x.example/p.png" alt="Logo" width="20"></p>'],
    ["a placeholder with a web address becomes an image", '<p><span data-corvane-image="https://x.example/p.png" alt="Logo">Logo</span></p>', '<p><img src="https://x.example/p.png" alt="Logo"></p>'],
    ["a placeholder without a web address disappears", '<p>x<span data-corvane-image="javascript:alert(1)">bad</span></p>', "<p>x</p>"],
    ["sizes come from a pixel style, rounded", '<p><img src="https://x.example/p.png" style="width: 20.6px; height:10px"></p>', '<p><img src="https://x.example/p.png" width="21" height="10"></p>'],
  ])("%s", async (_name, value, out) => {
    const { editor } = await mount(value);
    act(() => {
      editor.chain().setTextSelection(1).insertContent("").run();
    });
    const { editorValue } = await import("./editor-commands");
    expect(editorValue(editor)).toBe(out);
  });

  it("cleans pasted HTML: a data image stays a node without its source, scripts and handlers go", async () => {
    const { editor, changes } = await mount("<p></p>");
    act(() => {
      const html = '<p>Pasted <img src="data:image/png;base64,AAAA" alt="inline"><img src="x" onerror="alert(1)"><script>alert(2)</script></p>';
      const paste = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(paste, "clipboardData", { value: { getData: (type: string) => (type === "text/html" ? html : ""), types: ["text/html"], files: [] } });
      editor.view.dom.dispatchEvent(paste);
    });
    let images = 0;
    editor.state.doc.descendants((node) => {
      if (node.type.name === "image") {
        images += 1;
        expect(node.attrs.src).toBeNull();
      }
    });
    expect(images).toBe(2);
    expect(changes.at(-1)).toBe("<p>Pasted </p>");
  });
});

describe("rich editor: toolbar and pictures", () => {
  it("formats without taking the focus from the text, and is off while disabled", async () => {
    const u = userEvent.setup();
    const { editor } = await mount("<p>Hello</p>", { autoFocus: true });
    act(() => {
      editor.commands.selectAll();
    });
    await u.click(screen.getByRole("button", { name: "Bold" }));
    expect(editor.getHTML()).toBe("<p><strong>Hello</strong></p>");
    expect(screen.getByRole("button", { name: "Bold" })).toHaveAttribute("aria-pressed", "true");
    expect(document.activeElement).toBe(screen.getByRole("textbox"));
  });

  it("disables the toolbar and the text when disabled", async () => {
    await mount("<p>Hello</p>", { disabled: true });
    for (const name of ["Bold", "Italic", "Underline", "Bullet list"]) expect(screen.getByRole("button", { name })).toBeDisabled();
    expect(screen.getByRole("textbox")).toHaveAttribute("contenteditable", "false");
  });

  it("shows a placeholder until the server hands out an address, then the picture in every editor", async () => {
    pictureCache.configure({});
    const shown = `${window.location.origin}/api/v1/mail-images/abc`;
    let answer: () => void = () => {};
    const held = new Promise<void>((resolve) => (answer = resolve));
    const server = serve({ "POST /mail-images/addresses": async () => (await held, { body: { addresses: { "https://x.example/p.png": shown } } }) });
    await mount('<p><img src="https://x.example/p.png" alt="Logo"></p>', { pictures: true });
    render(<RichEditor label="Second" value='<p><img src="https://x.example/p.png" alt="Logo"></p>' onChange={() => {}} pictures />);
    await screen.findByRole("textbox", { name: "Second" });
    for (const placeholder of screen.getAllByRole("img", { name: "Logo" })) expect(placeholder).toHaveTextContent("▧ Logo");
    answer();
    await waitFor(() => expect(document.querySelectorAll(`.mail-editor img[src="${shown}"]`)).toHaveLength(2));
    expect(screen.getAllByRole("img", { name: "Logo" }).map((image) => image.tagName)).toEqual(["IMG", "IMG"]);
    expect(server.count("POST /mail-images/addresses")).toBe(1);
    expect(server.sent("POST /mail-images/addresses")[0]!.body).toEqual({ urls: ["https://x.example/p.png"] });
  });

  it("never shows a picture without the pictures switch", async () => {
    const server = serve({});
    await mount('<p><img src="https://x.example/q.png"></p>');
    expect(screen.getByRole("img", { name: "Linked image" })).toHaveTextContent("▧ Linked image");
    expect(server.count("POST /mail-images/addresses")).toBe(0);
    expect(document.querySelector(".mail-editor img:not(.ProseMirror-separator)")).toBeNull();
  });
});

describe("rich editor: inline styles under the page policy", () => {
  it("never sets a style attribute in the page, yet shows the style and hands it out", async () => {
    const set = vi.spyOn(Element.prototype, "setAttribute");
    try {
      const { editor, changes } = await mount('<p><span style="color: rgb(200, 0, 0)">Red</span></p><table><tbody><tr><td>x</td></tr></tbody></table>');
      act(() => {
        editor.chain().setTextSelection(2).insertContent("!").run();
      });
      const pageStyles = set.mock.calls.filter(([name], index) => name === "style" && (set.mock.contexts[index] as Element).ownerDocument === document);
      expect(pageStyles).toEqual([]);
      const span = document.querySelector<HTMLElement>(".mail-editor span[data-mail-style]")!;
      expect(span.style.color).toBe("rgb(200, 0, 0)");
      expect(changes.at(-1)).toContain('<span style="color: rgb(200, 0, 0)">R!ed</span>');
      expect(changes.at(-1)).not.toContain("data-mail-style");
    } finally {
      set.mockRestore();
    }
  });
});
