import { rasterize } from "./raster";
import { hexColour, iconDensities, rowIconTones, tintedIcons, toneColours, type IconTone, type ThemeSources } from "./tint";

// The test run replaces style sheets with nothing, so the files are read from the disk.
const fileSystem = "node:fs";
const moduleSystem = "node:module";
const { readFileSync, readdirSync } = (await import(/* @vite-ignore */ fileSystem)) as {
  readFileSync: ((path: string, encoding: "utf8") => string) & ((path: string) => Uint8Array);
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
  it("are the bitmaps and the style sheet that the shapes, sizes and the theme's tokens make (run `npm run icons:rows` after a change)", () => {
    const { icons: tinted, css } = tintedIcons(shapesOnDisk(), themeOnDisk());
    expect(readdirSync(`${icons}tinted`).sort()).toEqual([...tinted.keys()].sort());
    for (const [name, icon] of tinted) expect(Buffer.from(readFileSync(`${icons}tinted/${name}`)).equals(rasterize(icon)), name).toBe(true);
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

  it("draw every shape in the colour of its tone and theme at its size for each density, and nothing else changes", () => {
    const theme = themeOnDisk();
    const colours = toneColours(theme);
    const shapes = shapesOnDisk();
    const { icons: tinted, css } = tintedIcons(shapes, theme);
    for (const [name, tones] of Object.entries(rowIconTones)) {
      for (const [tone, size] of Object.entries(tones) as [IconTone, number][]) {
        for (const density of iconDensities) {
          const suffix = density === 1 ? "" : `@${density}x`;
          expect(tinted.get(`${name}-${tone}${suffix}.png`)).toEqual({ svg: shapes[name]!.replace('stroke="black"', `stroke="${hexColour(colours[tone].light)}"`), pixels: size * density });
          expect(tinted.get(`${name}-${tone}-dark${suffix}.png`)).toEqual({ svg: shapes[name]!.replace('stroke="black"', `stroke="${hexColour(colours[tone].dark)}"`), pixels: size * density });
        }
        expect(css).toContain(`.row-icon-${name}-${tone} {\n  width: ${size / 16}rem;\n  height: ${size / 16}rem;\n  background-image: image-set(url("./icons/tinted/${name}-${tone}.png") 1x, url("./icons/tinted/${name}-${tone}@2x.png") 2x);`);
        expect(css).toContain(`.dark .row-icon-${name}-${tone} {`);
        expect(css).toContain(`mask-image: url("./icons/${name}.svg")`);
      }
    }
    expect(() => tintedIcons({ ...shapes, mail: shapes.mail!.replace('stroke="black"', 'stroke="currentColor"') }, theme)).toThrow("mail");
  });

  it("come out in the colour they are given, as the SVG renderer reads it", () => {
    // The renderer knows no oklch(): the tokens are converted, clipped into sRGB as browsers show them.
    expect(hexColour("oklch(48.8% 0.243 264.376)")).toBe("#1447e6");
    expect(hexColour("white")).toBe("#ffffff");
    expect(() => hexColour("var(--x)")).toThrow("not a colour");
    const shape = shapesOnDisk().mail!.replace('stroke="black"', 'stroke="#1447e6"');
    const png = rasterize({ svg: shape, pixels: 20 });
    // 20 × 20 pixels (the PNG header's width and height), and not an empty picture.
    const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
    expect([view.getUint32(16), view.getUint32(20)]).toEqual([20, 20]);
    expect(png.byteLength).toBeGreaterThan(200);
  });
});
