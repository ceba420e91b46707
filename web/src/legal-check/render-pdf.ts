// Typesets report blocks on A4 pages with the application's own Liberation Sans fonts embedded as subsets.

import fontkit from "@pdf-lib/fontkit";
import { PDFDocument, rgb, type PDFFont, type PDFPage } from "pdf-lib";
import boldUrl from "./fonts/LiberationSans-Bold.ttf?url";
import regularUrl from "./fonts/LiberationSans-Regular.ttf?url";
import { wrap, type Block, type BlockKind } from "./pdf-blocks";

interface Style {
  size: number;
  bold: boolean;
  before: number;
  indent: number;
}

export const blockStyles: Readonly<Record<BlockKind, Style>> = {
  title: { size: 17, bold: true, before: 0, indent: 0 },
  heading: { size: 12.5, bold: true, before: 14, indent: 0 },
  text: { size: 10.5, bold: false, before: 6, indent: 0 },
  item: { size: 10.5, bold: false, before: 3, indent: 12 },
  small: { size: 9, bold: false, before: 4, indent: 0 },
};

export const pageSize = [595.28, 841.89] as const;
export const margin = 50;
const lineHeight = 1.35;
const grey = rgb(0.35, 0.35, 0.35);
const black = rgb(0, 0, 0);

/** The font files' bytes; the tests read them from disk. */
export type FontLoader = () => Promise<{ regular: ArrayBuffer | Uint8Array; bold: ArrayBuffer | Uint8Array }>;

async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`font ${url}: ${answer.status}`);
  return answer.arrayBuffer();
}

const shippedFonts: FontLoader = async () => {
  const [regular, bold] = await Promise.all([fetchBytes(regularUrl), fetchBytes(boldUrl)]);
  return { regular, bold };
};

/** The blocks as a PDF file whose document title is `title`. */
export async function renderPdf(blocks: readonly Block[], title: string, loadFonts: FontLoader = shippedFonts): Promise<Blob> {
  const fonts = await loadFonts();
  const document = await PDFDocument.create();
  document.registerFontkit(fontkit);
  document.setTitle(title);
  const regular = await document.embedFont(fonts.regular, { subset: true });
  const bold = await document.embedFont(fonts.bold, { subset: true });
  const [width, height] = pageSize;
  let page: PDFPage = document.addPage([width, height]);
  let y = height - margin;

  for (const block of blocks) {
    const style = blockStyles[block.kind];
    const font: PDFFont = style.bold ? bold : regular;
    const text = block.kind === "item" ? `• ${block.text}` : block.text;
    const step = style.size * lineHeight;
    y -= style.before;
    const lines = wrap(text, width - 2 * margin - style.indent, (piece) => font.widthOfTextAtSize(piece, style.size));
    for (const line of lines) {
      if (y - step < margin) {
        page = document.addPage([width, height]);
        y = height - margin;
      }
      y -= step;
      page.drawText(line, { x: margin + style.indent, y, size: style.size, font, color: block.kind === "small" ? grey : black });
    }
  }
  const bytes = await document.save();
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/pdf" });
}
