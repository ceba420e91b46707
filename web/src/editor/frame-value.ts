// The value of a framed editor: the three regions of a reply as sections.
// Kept apart from the editor's code, so screens can build and read values
// without loading the editor.

import { stylesAsData, stylesFromData } from "./composer-html";

export const REGIONS = ["templateHeader", "replyBody", "templateFooter"] as const;
export type RegionName = (typeof REGIONS)[number];

/** The three regions' HTML. */
export interface FrameParts {
  header: string;
  body: string;
  footer: string;
}

function inertBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<!doctype html><html><body>${html}</body></html>`, "text/html").body;
}

/** One region's HTML as the editor takes it: at least one block. */
function regionContent(html: string): string {
  return html.trim() === "" ? "<p></p>" : html;
}

/** The value of a framed editor: the three regions as sections. */
export function framedValue({ header, body, footer }: FrameParts): string {
  return REGIONS.map((name, index) => `<section data-mail-region="${name}">${regionContent([header, body, footer][index]!)}</section>`).join("");
}

/** A region holding nothing but one empty paragraph counts as empty. */
function regionHtml(section: Element | undefined): string {
  if (!section) return "";
  const html = section.innerHTML;
  return /^\s*(?:<p>(?:<br[^>]*>)?<\/p>)?\s*$/i.test(html) ? "" : html;
}

/** The three regions of a framed editor's value; missing ones are empty. */
export function splitFramedValue(html: string): FrameParts {
  // Styles travel as data-mail-style through the parse (see composer-html.ts).
  const body = inertBody(stylesAsData(html));
  const of = (name: RegionName) => stylesFromData(regionHtml(body.querySelector(`section[data-mail-region="${name}"]`) ?? undefined));
  return { header: of("templateHeader"), body: of("replyBody"), footer: of("templateFooter") };
}
