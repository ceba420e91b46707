// The page policy refuses style attributes (style-src 'self'), so the editor must never set one
// with setAttribute: its nodes and marks render their inline style as data-mail-style, the view
// applies it through the element's style object (which the policy allows), and the value handed
// out is serialised in a document of its own, where the attribute becomes a style again.

import { Extension, type Editor } from "@tiptap/core";
import { DOMParser as ModelParser, DOMSerializer, Slice, type DOMOutputSpec, type Node as ModelNode, type Schema } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { STYLE_DATA, editorFormWithStyleData, placeholdersToImages, prepareForEditor, stylesFromData } from "./composer-html";

function isAttrs(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) && !(typeof Node !== "undefined" && value instanceof Node) && !("dom" in value);
}

/** The output spec with every style attribute moved to data-mail-style. */
export function withoutStyleAttributes(spec: DOMOutputSpec): DOMOutputSpec {
  if (!Array.isArray(spec)) return spec;
  const [tag, ...rest] = spec as unknown as [string, ...unknown[]];
  const out: unknown[] = [tag];
  rest.forEach((part, index) => {
    if (index === 0 && isAttrs(part)) {
      if ("style" in part) {
        const { style, ...others } = part;
        out.push(style === undefined || style === null || style === "" ? others : { ...others, [STYLE_DATA]: style });
      } else out.push(part);
    } else out.push(Array.isArray(part) ? withoutStyleAttributes(part as unknown as DOMOutputSpec) : part);
  });
  return out as unknown as DOMOutputSpec;
}

const wrapped = new WeakSet<object>();

function wrapSchema(schema: Schema): void {
  for (const type of [...Object.values(schema.nodes), ...Object.values(schema.marks)]) {
    const spec = type.spec as { toDOM?: (...args: never[]) => DOMOutputSpec };
    const toDOM = spec.toDOM;
    if (!toDOM || wrapped.has(spec)) continue;
    wrapped.add(spec);
    spec.toDOM = ((...args: never[]) => withoutStyleAttributes(toDOM(...args))) as typeof toDOM;
  }
}

function applyStyles(view: EditorView): void {
  const elements = view.dom.querySelectorAll<HTMLElement>(`[${STYLE_DATA}]`);
  if (elements.length === 0) return;
  // The view's own observer would take the style change for an edit of the text.
  const observer = (view as unknown as { domObserver?: { stop(): void; start(): void } }).domObserver;
  observer?.stop();
  try {
    for (const element of Array.from(elements)) {
      const style = element.getAttribute(STYLE_DATA) ?? "";
      if (element.dataset.mailStyleShown === style) continue;
      element.style.cssText = style;
      element.dataset.mailStyleShown = style;
    }
  } finally {
    observer?.start();
  }
}

/** The document as HTML: serialised with styles as data-mail-style, written as style attributes only as text. */
export function mailHtml(editor: Editor): string {
  const doc = document.implementation.createHTMLDocument("");
  const container = doc.createElement("div");
  container.append(DOMSerializer.fromSchema(editor.schema).serializeFragment(editor.state.doc.content, { document: doc }));
  return placeholdersToImages(stylesFromData(container.innerHTML));
}

/**
 * Editor HTML (images in the editor's form) parsed into a document of the schema without any style
 * attribute in the page: the styles go in through each element's style object.
 */
export function parseEditorHtml(schema: Schema, html: string): ModelNode {
  return ModelParser.fromSchema(schema).parse(styledBody(html));
}

/** An inert body of the HTML in the editor's form, each style set through the element's style object. */
function styledBody(html: string): HTMLElement {
  const body = new DOMParser().parseFromString(`<!doctype html><html><body>${editorFormWithStyleData(html)}</body></html>`, "text/html").body;
  for (const element of Array.from(body.querySelectorAll<HTMLElement>(`[${STYLE_DATA}]`))) element.style.cssText = element.getAttribute(STYLE_DATA) ?? "";
  return body;
}

/** Composer HTML (a paste, a text block) prepared for the editor and parsed as a slice to insert. */
export function insertableSlice(schema: Schema, html: string): Slice {
  return ModelParser.fromSchema(schema).parseSlice(styledBody(prepareForEditor(html)));
}

interface SafeStylesStorage {
  html: (() => string) | null;
  parse: ((html: string) => ModelNode) | null;
  insertable: ((html: string) => Slice) | null;
}

export const SafeStyles = Extension.create<Record<string, never>, SafeStylesStorage>({
  name: "safeStyles",
  addStorage() {
    return { html: null, parse: null, insertable: null };
  },
  onBeforeCreate() {
    const editor = this.editor;
    wrapSchema(editor.schema);
    this.storage.html = () => mailHtml(editor);
    this.storage.parse = (html) => parseEditorHtml(editor.schema, html);
    this.storage.insertable = (html) => insertableSlice(editor.schema, html);
    // The first value is parsed here too, so the editor never parses HTML with styles itself.
    const content = editor.options.content;
    if (typeof content === "string") editor.options.content = parseEditorHtml(editor.schema, content).toJSON();
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("safeStyles"),
        view: (view) => {
          applyStyles(view);
          return { update: (next) => applyStyles(next) };
        },
        props: {
          handleDOMEvents: {
            // Pasted HTML is prepared for the editor and parsed here, before the view would parse it
            // with its styles in the page.
            paste: (view, event) => {
              const html = event.clipboardData?.getData("text/html") ?? "";
              if (html === "" || !view.editable) return false;
              event.preventDefault();
              view.dispatch(view.state.tr.replaceSelection(insertableSlice(view.state.schema, html)).scrollIntoView().setMeta("paste", true).setMeta("uiEvent", "paste"));
              return true;
            },
          },
        },
      }),
    ];
  },
});
