// The list rows' icons, drawn in their colours ahead of time. A row icon is a background image
// that already has its colour, one file per icon, colour and theme: an icon masked over the text
// colour costs the browser a layer of its own for every icon of every row it paints, which is most
// of what scrolling a long list costs. The shapes are the files beside this one (24 × 24, stroke 2,
// drawn in black); the colours are the theme's tokens. `npm run icons:rows` writes the files and
// the style sheet; a test checks that they match the shapes and the tokens.

/** The colours a row icon comes in, each as a token of the light and of the dark theme. */
export const iconTones = {
  primary: { light: "--primary", dark: "--primary" },
  muted: { light: "--muted-foreground", dark: "--muted-foreground" },
  foreground: { light: "--foreground", dark: "--foreground" },
  destructive: { light: "--destructive-text", dark: "--destructive-text" },
  amber: { light: "--color-amber-800", dark: "--color-amber-400" },
} as const;

export type IconTone = keyof typeof iconTones;

/** Every icon the rows show, with the colours it is shown in. */
export const rowIconTones = {
  mail: ["primary"],
  "mail-open": ["muted"],
  check: ["foreground"],
  clock: ["foreground", "destructive"],
  dot: ["foreground"],
  paperclip: ["muted"],
  newspaper: ["muted"],
  archive: ["muted"],
  "chevrons-up": ["destructive"],
  "arrow-up": ["amber"],
  ellipsis: ["muted"],
} as const satisfies Record<string, readonly IconTone[]>;

export type RowIconName = keyof typeof rowIconTones;

/** An icon in one of its colours, "<name>-<tone>": the element's class is `row-icon-<name>-<tone>`. */
export type RowIconKind = {
  [Name in RowIconName]: `${Name}-${(typeof rowIconTones)[Name][number]}`;
}[RowIconName];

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

/** The file name of an icon in a colour and theme, in the folder `tinted`. */
export function tintedName(name: RowIconName, tone: IconTone, theme: "light" | "dark"): string {
  return theme === "light" ? `${name}-${tone}.svg` : `${name}-${tone}-dark.svg`;
}

/**
 * The tinted icon files (name to text) and the style sheet of the row icons, from the icon shapes
 * (name to the text of its file) and the theme.
 */
export function tintedIcons(shapes: Readonly<Record<string, string>>, sources: ThemeSources): { files: Map<string, string>; css: string } {
  const colours = toneColours(sources);
  const files = new Map<string, string>();
  const light: string[] = [];
  const dark: string[] = [];
  const forced: string[] = [];
  for (const [name, tones] of Object.entries(rowIconTones) as [RowIconName, readonly IconTone[]][]) {
    const shape = shapes[name];
    if (shape === undefined) throw new Error(`no shape for the icon ${name}`);
    if (shape.match(/stroke="black"/g)?.length !== 1 || /fill="(?!none)/.test(shape)) throw new Error(`the icon ${name} is not drawn with one black stroke`);
    for (const tone of tones) {
      for (const theme of ["light", "dark"] as const) {
        files.set(tintedName(name, tone, theme), shape.replace('stroke="black"', `stroke="${colours[tone][theme]}"`));
      }
      const selector = `.row-icon-${name}-${tone}`;
      light.push(`${selector} {\n  background-image: url("./icons/tinted/${tintedName(name, tone, "light")}");\n}`);
      dark.push(`.dark ${selector} {\n  background-image: url("./icons/tinted/${tintedName(name, tone, "dark")}");\n}`);
      forced.push(`  ${selector} {\n    mask-image: url("./icons/${name}.svg");\n  }`);
    }
  }
  const css = [
    "/*",
    " * The list rows' icons: one element per icon, whose background is the icon in its colour (see",
    " * icons/tint.ts, which writes this file: `npm run icons:rows`). With forced colours the icons take",
    " * the system's text colour, as their shapes over it.",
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
  return { files, css };
}
