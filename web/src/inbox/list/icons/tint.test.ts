import { rowIconTones, tintedIcons, toneColours, type ThemeSources } from "./tint";

// The test run replaces style sheets with nothing, so the files are read from the disk.
const fileSystem = "node:fs";
const moduleSystem = "node:module";
const { readFileSync, readdirSync } = (await import(/* @vite-ignore */ fileSystem)) as {
  readFileSync(path: string, encoding: "utf8"): string;
  readdirSync(path: string): string[];
};
const { createRequire } = (await import(/* @vite-ignore */ moduleSystem)) as { createRequire(from: string): { resolve(name: string): string } };
const icons = decodeURIComponent(new URL(import.meta.url).pathname).replace(/[^/]+$/, "");
const list = icons.replace(/icons\/$/, "");
const read = (path: string) => readFileSync(path, "utf8");

function shapesOnDisk(): Record<string, string> {
  return Object.fromEntries(readdirSync(icons).filter((name) => name.endsWith(".svg")).map((name) => [name.slice(0, -4), read(`${icons}${name}`)]));
}

function themeOnDisk(): ThemeSources {
  return { styles: read(list.replace(/inbox\/list\/$/, "styles.css")), palette: read(createRequire(import.meta.url).resolve("tailwindcss/theme.css")) };
}

describe("the row icons in their colours", () => {
  it("are the files and the style sheet that the shapes and the theme's tokens make (run `npm run icons:rows` after a change)", () => {
    const { files, css } = tintedIcons(shapesOnDisk(), themeOnDisk());
    expect(readdirSync(`${icons}tinted`).sort()).toEqual([...files.keys()].sort());
    for (const [name, text] of files) expect(read(`${icons}tinted/${name}`), name).toBe(text);
    expect(read(`${list}row-icons.css`)).toBe(css);
  });

  it("take each theme's own token, the light one where the dark theme keeps it, and a palette colour", () => {
    const styles = ":root { --primary: red; --muted-foreground: gray; --foreground: black; --destructive-text: maroon; }\n.dark { --primary: blue; --foreground: white; }";
    const palette = "@theme default { --color-amber-800: brown; @keyframes x { to { opacity: 1; } } --color-amber-400: gold; }";
    const colours = toneColours({ styles, palette });
    expect(colours.primary).toEqual({ light: "red", dark: "blue" });
    expect(colours.muted).toEqual({ light: "gray", dark: "gray" });
    expect(colours.foreground).toEqual({ light: "black", dark: "white" });
    expect(colours.amber).toEqual({ light: "brown", dark: "gold" });
    expect(() => toneColours({ styles: styles.replace("--primary: red", "--primary: var(--brand)"), palette })).toThrow("--primary");
  });

  it("draw every shape in the colour of its tone and theme, and nothing else changes", () => {
    const theme = themeOnDisk();
    const colours = toneColours(theme);
    const shapes = shapesOnDisk();
    const { files, css } = tintedIcons(shapes, theme);
    for (const [name, tones] of Object.entries(rowIconTones)) {
      for (const tone of tones) {
        expect(files.get(`${name}-${tone}.svg`)).toBe(shapes[name]!.replace('stroke="black"', `stroke="${colours[tone].light}"`));
        expect(files.get(`${name}-${tone}-dark.svg`)).toBe(shapes[name]!.replace('stroke="black"', `stroke="${colours[tone].dark}"`));
        expect(css).toContain(`.dark .row-icon-${name}-${tone} {`);
        expect(css).toContain(`mask-image: url("./icons/${name}.svg")`);
      }
    }
    expect(() => tintedIcons({ ...shapes, mail: shapes.mail!.replace('stroke="black"', 'stroke="currentColor"') }, theme)).toThrow("mail");
  });
});
