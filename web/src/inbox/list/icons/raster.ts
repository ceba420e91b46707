// Draws a tinted row icon as a PNG bitmap (for the icons script and its test; the application
// itself only loads the files).
import { Resvg } from "@resvg/resvg-js";
import type { TintedIcon } from "./tint";

export function rasterize(icon: TintedIcon): Buffer {
  return new Resvg(icon.svg, { fitTo: { mode: "width", value: icon.pixels }, font: { loadSystemFonts: false } }).render().asPng();
}
