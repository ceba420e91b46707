// Makes and saves the PDF of a finished analysis; loaded only when a PDF is asked for.

import type { i18n as I18n } from "i18next";
import { isSupportedLanguage } from "@/i18n/languages";
import { saveBlob } from "@/start/save-blob";
import { pdfFileName, type Analysis } from "./model";
import { pdfBlocks } from "./pdf-blocks";
import { renderPdf } from "./render-pdf";

/** The report's language when the interface has it, else English. */
export function pdfLanguage(reportLanguage: string | undefined): string {
  return isSupportedLanguage(reportLanguage) ? reportLanguage : "en";
}

export async function makeReportPdf(analysis: Analysis, i18n: I18n): Promise<void> {
  if (!analysis.report) throw new Error("no report");
  const language = pdfLanguage(analysis.language);
  const t = i18n.getFixedT(language);
  const blocks = pdfBlocks(analysis, analysis.report, (key, values) => t(key, values), language);
  const file = await renderPdf(blocks, "Arbiscan");
  saveBlob(file, pdfFileName(analysis.email, analysis.requested_at));
}
