// Test fixtures of the sign-in pages, beside the shared server and rendering
// in @/test: problem answers and the English texts.

import { initTexts } from "@/i18n";
import type { Reply } from "@/test/server";

export function problem(status: number, code: string, headers?: Record<string, string>): Reply {
  return { status, body: { code, title: code }, headers };
}

export async function englishTexts(): Promise<void> {
  await initTexts("en");
}
