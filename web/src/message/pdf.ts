// pdf.js, loaded on first use with its worker, an asset of the build (the page
// policy admits only the application's own scripts and workers).

import { AnnotationMode, GlobalWorkerOptions, getDocument, type PDFDocumentProxy } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { MAX_PREVIEW_PIXELS } from "./rules";

GlobalWorkerOptions.workerSrc = workerUrl;

export { AnnotationMode };
export type { PDFDocumentProxy };

/** Opens a PDF from its bytes with everything that could run or fetch turned off. */
export function openPdf(bytes: Uint8Array): { promise: Promise<PDFDocumentProxy>; destroy: () => Promise<void> } {
  const task = getDocument({
    data: bytes,
    disableFontFace: true,
    useSystemFonts: true,
    useWorkerFetch: false,
    useWasm: false,
    enableXfa: false,
    isEvalSupported: false,
    maxImageSize: MAX_PREVIEW_PIXELS,
  });
  return { promise: task.promise, destroy: () => task.destroy() };
}
