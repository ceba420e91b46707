import { act, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/react";
import { useState } from "react";
import { framedValue, htmlToPlainText, RichEditor, splitFramedValue } from "@/editor";
import { initTexts } from "@/i18n";
import { findSignature } from "./signature-lookup";
import { openSignature, placeSignature, protectSignature, type PlacedSignature } from "./signatures";
import type { ComposerDraft } from "./templates";

beforeAll(async () => {
  await initTexts("en");
  // jsdom has no layout: the editor's scrolling to the caret measures ranges, which then have no boxes.
  const range = Range.prototype as unknown as Record<string, unknown>;
  range.getClientRects ??= () => Object.assign([], { item: () => null });
  range.getBoundingClientRect ??= () => new DOMRect();
});

function placed(body_html: string): PlacedSignature {
  const piece = { id: "s1", level: "user" as const, name: "Mine", body_html, body_text: htmlToPlainText(body_html) };
  return placeSignature({ key: "s1", label: "Mine", piece }, "Mine", {});
}

function framed(body: string): ComposerDraft {
  return { text: htmlToPlainText(body), frame: { templateId: "t1", header: "<p>Dear customer,</p>", body, footer: "<p>Northwind</p>" } };
}

/**
 * The draft after the framed editor wrote it back: the composer's value goes into a mounted editor,
 * a word is typed at the start of the answer, and the body of what the editor hands out is the new
 * body (as the composer takes it).
 */
async function throughEditor(draft: ComposerDraft, typed: string): Promise<ComposerDraft> {
  const changes: string[] = [];
  let editor: Editor | null = null;
  function Host() {
    const [value, setValue] = useState(framedValue(draft.frame!));
    return (
      <RichEditor
        framed
        label="Reply text"
        value={value}
        onChange={(html) => {
          changes.push(html);
          setValue(html);
        }}
        onReady={(made) => (editor = made)}
      />
    );
  }
  const { unmount } = render(<Host />);
  const box = await screen.findByRole("textbox", { name: "Reply text" });
  await waitFor(() => expect((editor as Editor | null)?.view.dom).toBe(box));
  act(() => {
    const made = editor as unknown as Editor;
    made.chain().focusReplyStart().insertContent(typed).run();
  });
  await waitFor(() => expect(changes.length).toBeGreaterThan(0));
  unmount();
  const { header, body, footer } = splitFramedValue(changes.at(-1)!);
  expect({ header, footer }).toEqual({ header: draft.frame!.header, footer: draft.frame!.footer });
  return { text: htmlToPlainText(body), frame: { ...draft.frame!, body } };
}

// Signatures as the settings store them, each chosen for a way the editor writes it back differently.
const SIGNATURES: Array<[string, string]> = [
  ["a link (attributes added and reordered), entities and bold", `<p>-- <br><a title="Shop" href="https://shop.example/">Northwind &amp; Co</a> <b>Ann</b> &#39;Support&#39;</p>`],
  ["styles the editor keeps, moves or drops", `<p style="text-align: center"><span style="color: #c00; font-weight: bold">Ann</span> <span style="font-size: 12px">Smith</span></p>`],
  ["loose text, wrapped into a paragraph", `Ann <i>Smith</i><br>Northwind`],
  ["a div with wrapped lines and runs of spaces", `<div>Ann   Smith,\n   Northwind\n support</div><div><p>Call us</p></div>`],
  ["a picture and a table", `<p><img src="https://cdn.example/logo.png" alt="Logo" width="40"></p><table><tbody><tr><td>Phone</td><td>+49 30 123</td></tr></tbody></table>`],
  ["a list, a quote, a rule and a heading", `<h2>Ann</h2><ul><li>Support</li><li><p>Sales</p></li></ul><blockquote>Always there</blockquote><hr><p>Northwind</p>`],
  ["no-break spaces, spaces around a break and an empty line", `<p>Ann&nbsp;Smith <br> Northwind </p><p></p><p>Berlin</p>`],
];

// Each case loads and mounts the editor, which takes its time on a busy machine.
describe("a signature in a framed draft the editor wrote back", { timeout: 30_000 }, () => {
  const body = "<p>Thanks for writing.</p>";

  it.each(SIGNATURES)("%s: protecting, switching and removing take out exactly the one signature", async (_case, html) => {
    const signature = placed(html);
    const opened = openSignature(framed(body), signature);
    const edited = await throughEditor(opened, "Hello. ");
    // The editor wrote it in its own way (the fault's precondition).
    expect(edited.frame!.body).not.toContain(signature.html);
    expect(edited.frame!.body.startsWith("<p>Hello. Thanks for writing.</p>")).toBe(true);

    const protectedDraft = protectSignature(edited, signature);
    expect(protectedDraft.text).toBe("Hello. Thanks for writing.");
    expect(protectedDraft.frame).toEqual({ ...edited.frame, body: "<p>Hello. Thanks for writing.</p>" });
    // Opening again appends the signature once more, and protecting takes that copy out again.
    expect(protectSignature(openSignature(protectedDraft, signature), signature)).toEqual(protectedDraft);
  });

  it.each(SIGNATURES)("%s: opening a draft that already ends with it adds no second copy", async (_case, html) => {
    const signature = placed(html);
    const edited = await throughEditor(openSignature(framed(body), signature), "Hello. ");
    expect(openSignature(edited, signature)).toBe(edited);
    const once = protectSignature(edited, signature);
    expect(findSignature(once.frame!.body, signature.html)).toBeNull();
  });

  it("takes out the last copy only, and leaves a changed signature in place", async () => {
    const signature = placed(`<p>Ann <b>Smith</b></p>`);
    const quoting = await throughEditor(openSignature(framed("<p>Thanks.</p><p>Ann <b>Smith</b></p><p>wrote before.</p>"), signature), "Hi. ");
    expect(protectSignature(quoting, signature).frame!.body).toBe("<p>Hi. Thanks.</p><p>Ann <strong>Smith</strong></p><p>wrote before.</p>");
    // Typed into the signature's own line: the text differs, nothing is taken out.
    const changed = await throughEditor(framed(`<p>Ann <b>Smith</b></p>`), "Dr. ");
    expect(protectSignature(changed, signature)).toBe(changed);
  });
});
