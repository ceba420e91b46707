// The list rows' icons, drawn in their colours and sizes ahead of time. A row icon is a background
// image that already has its colour, a small bitmap per icon, colour, theme and pixel density. An icon
// masked over the text colour costs the browser a layer of its own for every icon it paints, and an
// SVG background image a drawing of its own document every time it is painted; a bitmap is decoded
// once and only copied. The shapes are the files beside this one (24 × 24, stroke 2, drawn in
// black); the colours are the theme's tokens. `npm run icons:rows` writes the bitmaps (icons/raster.ts
// draws them) and the style sheet; a test checks that they match the shapes and the tokens.

import { formatHex, parse } from "culori";

/** The colours a row icon comes in, each as a token of the light and of the dark theme. */
export const iconTones = {
  primary: { light: "--primary", dark: "--primary" },
  muted: { light: "--muted-foreground", dark: "--muted-foreground" },
  foreground: { light: "--foreground", dark: "--foreground" },
  destructive: { light: "--destructive-text", dark: "--destructive-text" },
  amber: { light: "--color-amber-800", dark: "--color-amber-400" },
} as const;

export type IconTone = keyof typeof iconTones;

/**
 * Every icon the rows show, with the colours it is shown in and its size in each (CSS pixels at the
 * default font size: the style sheet gives the size in rem, and the bitmaps are drawn for it).
 */
export const rowIconTones = {
  mail: { primary: 20 },
  "mail-open": { muted: 20 },
  check: { foreground: 12 },
  clock: { foreground: 12, destructive: 14 },
  dot: { foreground: 12 },
  paperclip: { muted: 14 },
  newspaper: { muted: 12 },
  archive: { muted: 12 },
  "chevrons-up": { destructive: 14 },
  "arrow-up": { amber: 14 },
  ellipsis: { muted: 16 },
} as const satisfies Record<string, Partial<Record<IconTone, number>>>;

export type RowIconName = keyof typeof rowIconTones;

/** An icon in one of its colours, "<name>-<tone>": the element's class is `row-icon-<name>-<tone>`. */
export type RowIconKind = {
  [Name in RowIconName]: `${Name}-${keyof (typeof rowIconTones)[Name] & string}`;
}[RowIconName];

/** The pixel densities the bitmaps are drawn for; a screen in between takes the next one up. */
export const iconDensities = [1, 2] as const;

/** The custom properties that each top-level rule of a style sheet declares, by selector. */
export function declarationsBySelector(css: string): Map<string, Map<string, string>> {
  const result = new Map<string, Map<string, string>>();
  const withoutComments = css.replace(/\/\*[\s\S]*?\*\//g, "");
  for (const match of withoutComments.matchAll(/([^{};]+)\{([^{}]*)\}/g)) {
    for (const selector of match[1]!.split(",").map((part) => part.trim())) {
      const merged = result.get(selector) ?? new Map<string, string>();
      for (const declaration of match[2]!.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) merged.set(declaration[1]!, declaration[2]!.trim());
      result.set(selector, merged);
    }
  }
  return result;
}

export interface ThemeSources {
  /** The application's style sheet, with the tokens on :root and .dark. */
  styles: string;
  /** Tailwind's theme, with the palette colours. */
  palette: string;
}

/** The colour of every tone in each theme. */
export function toneColours(sources: ThemeSources): Record<IconTone, { light: string; dark: string }> {
  const rules = declarationsBySelector(sources.styles);
  const palette = new Map<string, string>();
  // The palette's declarations sit in nested blocks: every one is taken, wherever it stands.
  for (const match of sources.palette.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/(--color-[\w-]+)\s*:\s*([^;{}]+);/g)) palette.set(match[1]!, match[2]!.trim());
  const light = rules.get(":root") ?? new Map<string, string>();
  const dark = rules.get(".dark") ?? new Map<string, string>();
  const colour = (token: string, theme: Map<string, string>) => {
    const value = theme.get(token) ?? light.get(token) ?? palette.get(token);
    if (value === undefined || value.includes("var(")) throw new Error(`no colour for ${token}`);
    return value;
  };
  return Object.fromEntries(
    Object.entries(iconTones).map(([tone, tokens]) => [tone, { light: colour(tokens.light, light), dark: colour(tokens.dark, dark) }]),
  ) as Record<IconTone, { light: string; dark: string }>;
}

/** The file name of an icon's bitmap in a colour, theme and density, in the folder `tinted`. */
export function tintedName(name: RowIconName, tone: IconTone, theme: "light" | "dark", density: number): string {
  return `${name}-${tone}${theme === "light" ? "" : "-dark"}${density === 1 ? "" : `@${density}x`}.png`;
}

/** A colour as the `#rrggbb` that SVG renderers read, clipped into the sRGB gamut. */
export function hexColour(colour: string): string {
  const parsed = parse(colour);
  if (!parsed) throw new Error(`not a colour: ${colour}`);
  return formatHex(parsed);
}

/** One bitmap to draw: the SVG source in its colour and the bitmap's width and height in pixels. */
export interface TintedIcon {
  svg: string;
  pixels: number;
}

/**
 * The tinted icons to draw (file name to source and size) and the style sheet of the row icons, from
 * the icon shapes (name to the text of its file) and the theme.
 */
export function tintedIcons(shapes: Readonly<Record<string, string>>, sources: ThemeSources): { icons: Map<string, TintedIcon>; css: string } {
  const colours = toneColours(sources);
  const icons = new Map<string, TintedIcon>();
  const light: string[] = [];
  const dark: string[] = [];
  const forced: string[] = [];
  const imageSet = (name: RowIconName, tone: IconTone, theme: "light" | "dark") =>
    `image-set(${iconDensities.map((density) => `url("./icons/tinted/${tintedName(name, tone, theme, density)}") ${density}x`).join(", ")})`;
  for (const [name, tones] of Object.entries(rowIconTones) as [RowIconName, Partial<Record<IconTone, number>>][]) {
    const shape = shapes[name];
    if (shape === undefined) throw new Error(`no shape for the icon ${name}`);
    if (shape.match(/stroke="black"/g)?.length !== 1 || /fill="(?!none)/.test(shape)) throw new Error(`the icon ${name} is not drawn with one black stroke`);
    for (const [tone, size] of Object.entries(tones) as [IconTone, number][]) {
      for (const theme of ["light", "dark"] as const) {
        const svg = shape.replace('stroke="black"', `stroke="${hexColour(colours[tone][theme])}"`);
        for (const density of iconDensities) icons.set(tintedName(name, tone, theme, density), { svg, pixels: size * density });
      }
      const selector = `.row-icon-${name}-${tone}`;
      const rem = `${size / 16}rem`;
      light.push(`${selector} {\n  width: ${rem};\n  height: ${rem};\n  background-image: ${imageSet(name, tone, "light")};\n}`);
      dark.push(`.dark ${selector} {\n  background-image: ${imageSet(name, tone, "dark")};\n}`);
      forced.push(`  ${selector} {\n    mask-image: url("./icons/${name}.svg");\n  }`);
    }
  }
  const css = [
    "/*",
    " * The list rows' icons: one element per icon, whose background is the icon's bitmap in its colour",
    " * and size (see icons/tint.ts; `npm run icons:rows` writes this file). With forced colours the",
    " * icons take the system's text colour, as their shapes over it.",
    " */",
    ".row-icon {\n  display: inline-block;\n  flex-shrink: 0;\n  background: center / 100% 100% no-repeat;\n}",
    ...light,
    ...dark,
    "@media (forced-colors: active) {",
    "  .row-icon {\n    forced-color-adjust: none;\n    background-image: none !important;\n    background-color: CanvasText;\n    mask: center / 100% 100% no-repeat;\n  }",
    ...forced,
    "}",
    "",
  ].join("\n");
  return { icons, css };
}
