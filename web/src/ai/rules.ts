// Rules of the AI tools that hold no framework: which translation is fresh, which languages the
// reply can go out in, and which text an AI failure or a microphone failure reads as.

import { ApiError } from "@/public";
import { aiLanguages } from "./languages";

/** A reply translation: the text that was translated, into which language, and the result. */
export interface TranslationResult {
  source: string;
  language: string;
  text: string;
}

export interface ReplyTranslation {
  active: boolean;
  language: string;
  result: TranslationResult | null;
}

export const initialReplyTranslation: ReplyTranslation = { active: false, language: "de", result: null };

/** The translation is fresh for `text` when it was made of exactly that text into the current language. */
export function isFresh(state: ReplyTranslation, text: string): boolean {
  return state.result !== null && state.result.source === text && state.result.language === state.language;
}

/** What the composer sends while translation is on: the fresh translation, or nothing while it is stale. */
export interface TranslationOutcome {
  /** The text that goes to the customer; "" while active but not fresh; absent while inactive. */
  translated?: string;
  /** Active and not fresh: sending is blocked. */
  untranslated: boolean;
}

export function translationOutcome(state: ReplyTranslation, text: string): TranslationOutcome {
  if (!state.active) return { untranslated: false };
  const fresh = isFresh(state, text);
  return fresh ? { translated: state.result!.text, untranslated: false } : { translated: "", untranslated: true };
}

/** The offered languages; a customer language outside them comes first. */
export function offeredLanguages(customer?: string | null): string[] {
  const lower = customer?.trim().toLowerCase() ?? "";
  const list: string[] = [...aiLanguages];
  return lower !== "" && !list.includes(lower) ? [lower, ...list] : list;
}

/** The text key of a failed AI request. */
export function aiErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    switch (error.code) {
      case "ai_disabled":
        return "ai.error.disabled";
      case "ai_refused":
        return "ai.error.refused";
      case "ai_unavailable":
        return "ai.error.unavailable";
      case "ai_limit_reached":
        return "ai.error.limitReached";
    }
    if (error.status === 400) return "ai.error.tooLong";
  }
  return "ai.error.failed";
}

/** The text key of a failed transcription. */
export function dictationErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === "nothing_heard") return "ai.dictation.nothingHeard";
    if (error.status === 413) return "ai.dictation.tooLong";
  }
  return aiErrorKey(error);
}

/** The text key for a microphone that could not be started, by the error's name. */
export function microphoneErrorKey(name: string, desktop: boolean): string {
  switch (name) {
    case "NotAllowedError":
    case "SecurityError":
      return desktop ? "ai.dictation.micDeniedWindows" : "ai.dictation.noMicrophone";
    case "NotFoundError":
    case "OverconstrainedError":
      return "ai.dictation.micMissing";
    case "NotReadableError":
    case "AbortError":
      return "ai.dictation.micBusy";
    default:
      return "ai.dictation.micFailed";
  }
}

export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg;codecs=opus"] as const;

/** The first recording type the recorder supports, or undefined for the recorder's default. */
export function recordingType(supports: (type: string) => boolean): string | undefined {
  return RECORDING_TYPES.find((type) => {
    try {
      return supports(type);
    } catch {
      return false;
    }
  });
}

/** Elapsed time as minutes:seconds with two-digit seconds. */
export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
