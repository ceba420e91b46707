// What a failed instruction request shows, and the instruction's limits.

import { ApiError } from "@/public";

export const promptNameMax = 200;
export const promptBodyMax = 100_000;

export function promptErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === "name_taken") return "legalCheck.prompts.nameTaken";
    if (error.code === "version_conflict") return "legalCheck.prompts.stale";
    if (error.code === "too_many_legal_check_prompts") return "legalCheck.prompts.tooMany";
  }
  return "legalCheck.prompts.failed";
}

/** The length of an instruction's text in characters (code points). */
export function promptLength(text: string): number {
  return Array.from(text).length;
}

/** Whether name and text may be saved: neither empty once trimmed, the text within its limit. */
export function promptSavable(name: string, body: string): boolean {
  return name.trim() !== "" && body.trim() !== "" && promptLength(body) <= promptBodyMax;
}
