// Finding a signature inside a framed draft's body. The body the composer holds is what the editor
// last handed out: its own serialisation of the signature, not the HTML that was appended (links
// gain attributes, `b` becomes `strong`, loose text and `div`s become paragraphs, table cells get
// paragraphs, whitespace collapses, entities change form, styles the editor does not keep are
// gone). So the signature is found by what the editor keeps of it: its text line by line, block by
// block, with link addresses and picture sources, compared over whole top-level blocks of the body.

import { stylesAsData, stylesFromData } from "@/editor/composer-html";

/** Elements the editor makes blocks of; anything else is inline content (or, without text, nothing). */
const BLOCKS = new Set(["P", "DIV", "LI", "UL", "OL", "BLOCKQUOTE", "H1", "H2", "H3", "H4", "H5", "H6", "TABLE", "THEAD", "TBODY", "TFOOT", "TR", "TD", "TH", "COLGROUP", "COL", "HR", "PRE", "SECTION"]);
const WEB_ADDRESS = /^https?:\/\//i;
/** Stands for a rule; no text holds it. */
const RULE = "\u0000hr";

function inertBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<!doctype html><html><body>${stylesAsData(html)}</body></html>`, "text/html").body;
}

function isBlock(node: Node): node is Element {
  return node.nodeType === Node.ELEMENT_NODE && BLOCKS.has((node as Element).tagName);
}

function isBlankText(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE && /^[ \t\r\n\f]*$/.test(node.textContent ?? "");
}

/** The text of a run of inline nodes as the editor keeps it: whitespace collapsed, breaks as line feeds. */
function inlineText(nodes: readonly Node[]): string {
  let out = "";
  const visit = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      out += (node.textContent ?? "").replace(/\u00a0/g, " ").replace(/[ \t\r\n\f]+/g, " ");
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const element = node as Element;
    const tag = element.tagName;
    if (tag === "BR") {
      out += "\n";
      return;
    }
    if (tag === "IMG" || element.hasAttribute("data-corvane-image")) {
      // A picture without a web address does not survive the editor.
      const source = element.getAttribute("src") ?? element.getAttribute("data-corvane-image") ?? "";
      if (WEB_ADDRESS.test(source)) out += `\u0000img ${source} ${element.getAttribute("alt") ?? ""}\u0000`;
      return;
    }
    element.childNodes.forEach(visit);
    if (tag === "A" && element.hasAttribute("href")) out += `\u0000a ${element.getAttribute("href")}\u0000`;
  };
  nodes.forEach(visit);
  return out.replace(/ *\n */g, "\n").trim();
}

/** The non-empty text blocks of the nodes, in order; a run of inline nodes is one block. */
function blockTexts(nodes: readonly Node[], out: string[] = []): string[] {
  let inline: Node[] = [];
  const flush = () => {
    const text = inlineText(inline);
    if (text !== "") out.push(text);
    inline = [];
  };
  for (const node of nodes) {
    if (!isBlock(node)) {
      inline.push(node);
      continue;
    }
    flush();
    if (node.tagName === "HR") out.push(RULE);
    else blockTexts(Array.from(node.childNodes), out);
  }
  flush();
  return out;
}

/** The top-level pieces of HTML as the editor turns them into blocks: each block element, each run of inline nodes. */
function topLevelUnits(body: HTMLElement): Node[][] {
  const units: Node[][] = [];
  let inline: Node[] = [];
  const flush = () => {
    if (inline.some((node) => !isBlankText(node))) units.push(inline);
    inline = [];
  };
  for (const node of Array.from(body.childNodes)) {
    if (isBlock(node)) {
      flush();
      units.push([node]);
    } else inline.push(node);
  }
  flush();
  return units;
}

function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((text, index) => text === b[index]);
}

/** Where the signature sits in a body: the body without it, and whether nothing with text follows it. */
export interface SignatureFound {
  without: string;
  atEnd: boolean;
}

/**
 * The last run of whole top-level blocks of the body that holds exactly the signature's text blocks
 * (ignoring markup, attributes, styles, entity forms and whitespace the editor rewrites); null when
 * there is none or the signature has no text the editor keeps.
 */
export function findSignature(bodyHtml: string, signatureHtml: string): SignatureFound | null {
  const own = topLevelUnits(inertBody(signatureHtml));
  const wanted = blockTexts(own.flat());
  if (wanted.length === 0) return null;
  const ownUnits = own.length;
  const body = inertBody(bodyHtml);
  const units = topLevelUnits(body);
  const texts = units.map((unit) => blockTexts(unit));
  for (let start = units.length - 1; start >= 0; start -= 1) {
    // The runs from this block that hold the signature: blocks without text may pad them.
    // Of several, the one as many blocks long as the signature itself.
    let best: number | null = null;
    const gathered: string[] = [];
    for (let end = start; end < units.length && gathered.length <= wanted.length; end += 1) {
      gathered.push(...texts[end]!);
      if (!sameTexts(gathered, wanted)) continue;
      if (best === null || Math.abs(end - start + 1 - ownUnits) < Math.abs(best - start + 1 - ownUnits)) best = end;
    }
    if (best === null) continue;
    const atEnd = texts.slice(best + 1).every((list) => list.length === 0);
    for (const unit of units.slice(start, best + 1)) for (const node of unit) node.parentNode?.removeChild(node);
    return { without: stylesFromData(body.innerHTML), atEnd };
  }
  return null;
}

/** The HTML as a fresh parse writes it (to compare two bodies that differ only in how they are written). */
export function reserialised(html: string): string {
  return stylesFromData(inertBody(html).innerHTML);
}
