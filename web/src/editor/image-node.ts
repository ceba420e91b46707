// The editor's linked image: an inline atom that never loads its source. It is
// serialised as the placeholder markup and shown either as a placeholder or,
// with pictures on, through the address the server handed out for it.

import { Node, mergeAttributes } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { i18n } from "@/i18n";
import { pictureCache } from "./shared-pictures";

export interface ImageNodeOptions {
  /** Show linked images through the server's picture addresses. */
  pictures: boolean;
}

const PIXELS = /^\s*(\d+(?:\.\d+)?)px\s*$/i;

/** A whole number of pixels from the attribute, else from an inline style "N px" of that property. */
export function dimensionOf(element: HTMLElement, name: "width" | "height"): number | null {
  const attribute = element.getAttribute(name);
  if (attribute !== null && /^\s*\d+(?:\.\d+)?\s*$/.test(attribute)) return Math.round(Number(attribute));
  const styled = PIXELS.exec(element.style.getPropertyValue(name));
  return styled ? Math.round(Number(styled[1])) : null;
}

function sourceOf(element: HTMLElement): string | null {
  return element.getAttribute("data-corvane-image-src") ?? element.getAttribute("src") ?? element.getAttribute("data-corvane-image");
}

function labelOf(node: PmNode): string {
  const alt = typeof node.attrs.alt === "string" ? node.attrs.alt : "";
  return alt !== "" ? alt : i18n.t("editor.linkedImage");
}

/** Every image source of the document, in order. */
export function imageSources(doc: PmNode): string[] {
  const out: string[] = [];
  doc.descendants((node) => {
    if (node.type.name === "image" && typeof node.attrs.src === "string") out.push(node.attrs.src);
    return true;
  });
  return out;
}

const asText = (value: unknown) => (value === null || value === undefined || value === "" ? null : String(value));

export const ImageNode = Node.create<ImageNodeOptions>({
  name: "image",
  inline: true,
  group: "inline",
  atom: true,
  draggable: false,
  selectable: true,

  addOptions() {
    return { pictures: false };
  },

  addAttributes() {
    return {
      src: { default: null, parseHTML: (element) => sourceOf(element), renderHTML: () => ({}) },
      alt: { default: null, parseHTML: (element) => element.getAttribute("alt"), renderHTML: () => ({}) },
      title: { default: null, parseHTML: (element) => element.getAttribute("title"), renderHTML: () => ({}) },
      width: { default: null, parseHTML: (element) => dimensionOf(element, "width"), renderHTML: () => ({}) },
      height: { default: null, parseHTML: (element) => dimensionOf(element, "height"), renderHTML: () => ({}) },
    };
  },

  parseHTML() {
    return [{ tag: "img" }, { tag: "span[data-corvane-image]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    const attrs: Record<string, string> = { "data-corvane-image": asText(node.attrs.src) ?? "" };
    for (const name of ["alt", "title", "width", "height"] as const) {
      const value = asText(node.attrs[name]);
      if (value !== null) attrs[name] = value;
    }
    return ["span", mergeAttributes(HTMLAttributes, attrs, { contenteditable: "false", role: "img" }), labelOf(node)];
  },

  renderText({ node }) {
    return typeof node.attrs.alt === "string" ? node.attrs.alt : "";
  },

  addNodeView() {
    const pictures = this.options.pictures;
    return ({ node: initial }) => {
      let node = initial;
      const dom = document.createElement("span");
      dom.className = "mail-editor-image";
      dom.contentEditable = "false";
      const draw = () => {
        const source = typeof node.attrs.src === "string" ? node.attrs.src : null;
        const shown = pictures && source !== null ? pictureCache.displayAddress(source) : null;
        dom.replaceChildren();
        if (shown !== null) {
          dom.removeAttribute("role");
          dom.removeAttribute("aria-label");
          delete dom.dataset.placeholder;
          const img = document.createElement("img");
          img.src = shown;
          // A picture in the editor is content, never decoration: without alternative text it is
          // named like its placeholder, so it stays one image to assistive technology throughout.
          img.alt = labelOf(node);
          if (typeof node.attrs.width === "number") img.width = node.attrs.width;
          if (typeof node.attrs.height === "number") img.height = node.attrs.height;
          dom.append(img);
        } else {
          dom.setAttribute("role", "img");
          dom.setAttribute("aria-label", labelOf(node));
          dom.dataset.placeholder = "";
          dom.textContent = `▧ ${labelOf(node)}`;
        }
        if (typeof node.attrs.title === "string") dom.title = node.attrs.title;
        else dom.removeAttribute("title");
      };
      draw();
      const unsubscribe = pictures ? pictureCache.subscribe(draw) : () => {};
      return {
        dom,
        update: (next) => {
          if (next.type !== node.type) return false;
          node = next;
          draw();
          return true;
        },
        ignoreMutation: () => true,
        destroy: unsubscribe,
      };
    };
  },
});
