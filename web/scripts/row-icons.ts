// Writes the list rows' icons in their colours and sizes and their style sheet (see
// src/inbox/list/icons/tint.ts). Run with `npm run icons:rows` after changing an icon's shape, size
// or a colour token.
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { rasterize } from "../src/inbox/list/icons/raster";
import { tintedIcons } from "../src/inbox/list/icons/tint";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const list = join(web, "src/inbox/list");
const icons = join(list, "icons");
const shapes = Object.fromEntries(
  readdirSync(icons)
    .filter((name) => name.endsWith(".svg"))
    .map((name) => [name.slice(0, -".svg".length), readFileSync(join(icons, name), "utf8")]),
);
const palette = readFileSync(createRequire(import.meta.url).resolve("tailwindcss/theme.css"), "utf8");
const { icons: tinted, css } = tintedIcons(shapes, { styles: readFileSync(join(web, "src/styles.css"), "utf8"), palette });
const folder = join(icons, "tinted");
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder);
for (const [name, icon] of tinted) writeFileSync(join(folder, name), rasterize(icon));
writeFileSync(join(list, "row-icons.css"), css);
console.log(`${tinted.size} icon files and row-icons.css written`);
