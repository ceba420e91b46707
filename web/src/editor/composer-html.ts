// The conversions around the composer's HTML: cleaning, image placeholders,
// the editor's image form, plain text and back. Every parse happens in an
// inert document, so nothing a piece of HTML names is fetched while it is
// converted. The page policy reports every style attribute that is parsed or
// set, even in such a document, so inline styles travel through every parse
// as data-mail-style and become style attributes again only as text.

import DOMPurify from "dompurify";
import { filterDeclarations } from "@/message/style-filter";

const COMPOSER_TAGS = ["p", "br", "span", "strong", "b", "em", "i", "u", "s", "a", "img", "div", "blockquote", "ul", "ol", "li", "h1", "h2", "h3", "table", "tbody", "tr", "td", "th", "hr"];
/** The name inline styles carry while composer HTML is parsed in the page. */
export const STYLE_DATA = "data-mail-style";
const COMPOSER_ATTRIBUTES = ["href", "src", "alt", "title", "width", "height", "colspan", "rowspan", STYLE_DATA, "data-corvane-image"];
const WEB_ADDRESS = /^https?:\/\//i;
const BLOCKS = "p, div, li, blockquote, h1, h2, h3, tr";

const TAG = /<([a-zA-Z][^\s/>]*)((?:\s+[^\s/>"'=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*)(\s*\/?)>/g;
const ATTRIBUTE = /(\s+)([^\s/>"'=]+)((?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)/g;

/** The HTML with the attribute `from` of every start tag renamed `to`; text and other attributes stay. */
export function renameAttribute(html: string, from: string, to: string): string {
  return html.replace(TAG, (_whole, name: string, attributes: string, end: string) => {
    const renamed = attributes.replace(ATTRIBUTE, (attribute, space: string, key: string, value: string) => (key.toLowerCase() === from ? `${space}${to}${value}` : attribute));
    return `<${name}${renamed}${end}>`;
  });
}

/** Inline styles as data-mail-style, so that a parse in the page sets no style attribute. */
export function stylesAsData(html: string): string {
  return renameAttribute(html, "style", STYLE_DATA);
}

/** Styles carried as data-mail-style written as style attributes again. */
export function stylesFromData(html: string): string {
  return renameAttribute(html, STYLE_DATA, "style");
}

/** An inert document whose body holds the HTML (whose styles are already carried as data-mail-style). */
function inertBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<!doctype html><html><body>${html}</body></html>`, "text/html").body;
}

function inertFragmentBody(fragment: DocumentFragment): HTMLElement {
  const body = new DOMParser().parseFromString("<!doctype html><html><body></body></html>", "text/html").body;
  body.append(body.ownerDocument.importNode(fragment, true));
  return body;
}

function copyAttributes(from: Element, to: Element, names: readonly string[]): void {
  for (const name of names) {
    const value = from.getAttribute(name);
    if (value !== null) to.setAttribute(name, value);
  }
}

function replacePlaceholders(root: ParentNode): void {
  for (const span of Array.from(root.querySelectorAll("span[data-corvane-image]"))) {
    const address = span.getAttribute("data-corvane-image") ?? "";
    if (!WEB_ADDRESS.test(address)) {
      span.remove();
      continue;
    }
    const img = span.ownerDocument.createElement("img");
    img.setAttribute("src", address);
    copyAttributes(span, img, ["alt", "title", "width", "height"]);
    span.replaceWith(img);
  }
}

/** The cleaned HTML in an inert body, its styles filtered and carried as data-mail-style; null when nothing is left. */
function cleanedBody(html: string): HTMLElement | null {
  const fragment: unknown = DOMPurify.sanitize(stylesAsData(html), {
    ALLOWED_TAGS: COMPOSER_TAGS,
    ALLOWED_ATTR: COMPOSER_ATTRIBUTES,
    ALLOW_DATA_ATTR: false,
    // The placeholder's address is judged below (only http and https stay); the cleaner must not
    // drop the address alone and leave the label behind as text.
    // The style's text is judged as a declaration list below, as DOMPurify would judge a style.
    ADD_URI_SAFE_ATTR: ["data-corvane-image", STYLE_DATA],
    RETURN_DOM_FRAGMENT: true,
  });
  if (!(fragment !== null && typeof fragment === "object" && "querySelectorAll" in fragment)) return null;
  const body = inertFragmentBody(fragment as DocumentFragment);
  replacePlaceholders(body);
  for (const element of Array.from(body.querySelectorAll(`[${STYLE_DATA}]`))) {
    const kept = filterDeclarations(element.getAttribute(STYLE_DATA) ?? "");
    if (kept === "") element.removeAttribute(STYLE_DATA);
    else element.setAttribute(STYLE_DATA, kept);
  }
  for (const img of Array.from(body.querySelectorAll("img[src]"))) {
    if (!WEB_ADDRESS.test(img.getAttribute("src") ?? "")) img.removeAttribute("src");
  }
  return body;
}

/** Composer HTML cleaned to the composer's tags and attributes, with filtered styles and web images only. */
export function cleanComposerHtml(html: string): string {
  const body = cleanedBody(html);
  return body ? stylesFromData(body.innerHTML) : "";
}

/** Image placeholders (as stored in templates and signatures) turned into images; bad ones removed. */
export function placeholdersToImages(html: string): string {
  const body = inertBody(stylesAsData(html));
  replacePlaceholders(body);
  return stylesFromData(body.innerHTML);
}

/** Images with their address moved into data-corvane-image-src, so the editor never loads them itself. */
export function imagesToEditorForm(html: string): string {
  return stylesFromData(editorFormWithStyleData(html));
}

/** Images in the editor's form, styles still carried as data-mail-style (what the editor parses). */
export function editorFormWithStyleData(html: string): string {
  const body = inertBody(stylesAsData(html));
  for (const img of Array.from(body.querySelectorAll("img[src]"))) {
    img.setAttribute("data-corvane-image-src", img.getAttribute("src") ?? "");
    img.removeAttribute("src");
  }
  return body.innerHTML;
}

/** HTML as the editor takes it: cleaned, then images in the editor's form. */
export function prepareForEditor(html: string): string {
  return imagesToEditorForm(cleanComposerHtml(html));
}

/** Plain text of composer HTML: link addresses in brackets, images as their alt text, blocks as paragraphs. */
export function htmlToPlainText(html: string): string {
  const body = cleanedBody(html);
  if (!body) return "";
  const doc = body.ownerDocument;
  for (const a of Array.from(body.querySelectorAll("a[href]"))) {
    const href = a.getAttribute("href") ?? "";
    if ((a.textContent ?? "") !== href) a.append(doc.createTextNode(` (${href})`));
  }
  for (const img of Array.from(body.querySelectorAll("img"))) img.replaceWith(doc.createTextNode(img.getAttribute("alt") ?? ""));
  for (const br of Array.from(body.querySelectorAll("br"))) br.replaceWith(doc.createTextNode("\n"));
  for (const block of Array.from(body.querySelectorAll(BLOCKS))) block.append(doc.createTextNode("\n\n"));
  return (body.textContent ?? "").replace(/\u00a0/g, " ").replace(/\n{3,}/g, "\n\n").trim();
}

/** HTML escape of &, <, >, " and '. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

/** Each line of the text as one paragraph. */
export function textToHtml(text: string): string {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => `<p>${escapeHtml(line)}</p>`)
    .join("");
}
