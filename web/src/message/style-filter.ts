// The style filter for mail and composer HTML: only plain layout and typography
// survive; positioning, background pictures, fonts by address, animations and
// every at-rule other than media are dropped.

const KEPT_PROPERTIES = [
  "color",
  "background-color",
  "font-family",
  "font-size",
  "font-weight",
  "font-style",
  "font-variant",
  "line-height",
  "letter-spacing",
  "word-spacing",
  "text-align",
  "text-decoration",
  "text-transform",
  "text-indent",
  "white-space",
  "overflow-wrap",
  "word-break",
  "vertical-align",
  "display",
  "visibility",
  "float",
  "clear",
  "width",
  "min-width",
  "max-width",
  "height",
  "min-height",
  "max-height",
  "margin",
  "margin-top",
  "margin-right",
  "margin-bottom",
  "margin-left",
  "padding",
  "padding-top",
  "padding-right",
  "padding-bottom",
  "padding-left",
  "border",
  "border-top",
  "border-right",
  "border-bottom",
  "border-left",
  "border-width",
  "border-style",
  "border-color",
  "border-radius",
  "border-collapse",
  "border-spacing",
  "table-layout",
  "list-style-type",
  "list-style-position",
] as const;

export const keptStyleProperties: readonly string[] = KEPT_PROPERTIES;

/** Media rules nest this deep at most; deeper ones give nothing. */
const MEDIA_DEPTH = 8;

let parser: HTMLElement | null = null;

/** A style declaration parsed by the browser in an inert document (nothing it names is fetched). */
function parsedStyle(text: string): CSSStyleDeclaration {
  parser ??= document.implementation.createHTMLDocument("").createElement("div");
  parser.style.cssText = text;
  return parser.style;
}

/**
 * The kept declarations of one element's style (a declaration block or its text), in the fixed
 * property order, as "name:value" with "!important" where it had that priority, joined by ";".
 */
export function filterDeclarations(style: CSSStyleDeclaration | string): string {
  const declarations = typeof style === "string" ? parsedStyle(style) : style;
  const out: string[] = [];
  for (const name of KEPT_PROPERTIES) {
    const value = declarations.getPropertyValue(name).trim();
    if (value === "") continue;
    out.push(`${name}:${value}${declarations.getPropertyPriority(name) === "important" ? "!important" : ""}`);
  }
  return out.join(";");
}

function writeRules(rules: CSSRuleList, depth: number): string {
  const out: string[] = [];
  for (const rule of Array.from(rules)) {
    const written = writeRule(rule, depth);
    if (written !== "") out.push(written);
  }
  return out.join("\n");
}

function writeRule(rule: CSSRule, depth: number): string {
  if (rule instanceof CSSStyleRule) return `${rule.selectorText}{${filterDeclarations(rule.style)}}`;
  if (rule instanceof CSSMediaRule) {
    if (depth >= MEDIA_DEPTH) return "";
    return `@media ${rule.media.mediaText}{${writeRules(rule.cssRules, depth + 1)}}`;
  }
  return "";
}

/**
 * A style sheet's text, filtered: parsed by the browser as the body of one "@media all" rule of a
 * fresh sheet that no document uses (so nothing is loaded), then written back rule by rule. A text
 * that does not parse as one rule gives an empty text.
 */
export function filterStyleSheet(text: string): string {
  let sheet: CSSStyleSheet;
  try {
    sheet = new CSSStyleSheet();
    sheet.insertRule(`@media all{${text}}`);
  } catch {
    return "";
  }
  const wrapper = sheet.cssRules[0];
  if (!(wrapper instanceof CSSMediaRule)) return "";
  return writeRules(wrapper.cssRules, 0);
}
