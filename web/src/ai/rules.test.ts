import { describe, expect, it } from "vitest";
import { ApiError } from "@/public";
import { aiErrorKey, dictationErrorKey, formatElapsed, isFresh, microphoneErrorKey, offeredLanguages, recordingType, translationOutcome, type ReplyTranslation } from "./rules";

const result = { source: "Hallo Welt", language: "en", text: "Hello world" };

describe("reply translation freshness", () => {
  const cases: { name: string; state: ReplyTranslation; text: string; fresh: boolean; outcome: { translated?: string; untranslated: boolean } }[] = [
    { name: "inactive: nothing blocks", state: { active: false, language: "en", result: null }, text: "x", fresh: false, outcome: { untranslated: false } },
    { name: "inactive with an old result: still nothing", state: { active: false, language: "en", result }, text: "other", fresh: false, outcome: { untranslated: false } },
    { name: "active, never translated", state: { active: true, language: "en", result: null }, text: "Hallo Welt", fresh: false, outcome: { translated: "", untranslated: true } },
    { name: "active, same text and language", state: { active: true, language: "en", result }, text: "Hallo Welt", fresh: true, outcome: { translated: "Hello world", untranslated: false } },
    { name: "one character more", state: { active: true, language: "en", result }, text: "Hallo Welt!", fresh: false, outcome: { translated: "", untranslated: true } },
    { name: "a trailing space counts", state: { active: true, language: "en", result }, text: "Hallo Welt ", fresh: false, outcome: { translated: "", untranslated: true } },
    { name: "another language chosen", state: { active: true, language: "fr", result }, text: "Hallo Welt", fresh: false, outcome: { translated: "", untranslated: true } },
  ];
  it.each(cases)("$name", ({ state, text, fresh, outcome }) => {
    expect(isFresh(state, text)).toBe(fresh);
    expect(translationOutcome(state, text)).toEqual(outcome);
  });
});

describe("offered languages", () => {
  const base = ["de", "en", "fr", "it", "es", "nl", "pl", "cs", "da", "sv", "tr", "ru", "uk"];
  it.each([
    { customer: undefined, list: base },
    { customer: "de", list: base },
    { customer: "RU", list: base },
    { customer: "fi", list: ["fi", ...base] },
    { customer: "PT", list: ["pt", ...base] },
    { customer: "  ", list: base },
  ])("customer $customer", ({ customer, list }) => {
    expect(offeredLanguages(customer)).toEqual(list);
  });
});

describe("AI error texts", () => {
  it.each([
    { error: new ApiError(400, "ai_disabled", ""), key: "ai.error.disabled" },
    { error: new ApiError(422, "ai_refused", ""), key: "ai.error.refused" },
    { error: new ApiError(503, "ai_unavailable", ""), key: "ai.error.unavailable" },
    { error: new ApiError(429, "ai_limit_reached", ""), key: "ai.error.limitReached" },
    { error: new ApiError(400, "unknown", ""), key: "ai.error.tooLong" },
    { error: new ApiError(400, "text_too_long", ""), key: "ai.error.tooLong" },
    { error: new ApiError(500, "internal", ""), key: "ai.error.failed" },
    { error: new ApiError(413, "unknown", ""), key: "ai.error.failed" },
    { error: new TypeError("network"), key: "ai.error.failed" },
  ])("$error.status $error.code", ({ error, key }) => {
    expect(aiErrorKey(error)).toBe(key);
  });

  it.each([
    { error: new ApiError(422, "nothing_heard", ""), key: "ai.dictation.nothingHeard" },
    { error: new ApiError(413, "unknown", ""), key: "ai.dictation.tooLong" },
    { error: new ApiError(400, "unknown", ""), key: "ai.error.tooLong" },
    { error: new ApiError(503, "ai_unavailable", ""), key: "ai.error.unavailable" },
  ])("dictation $error.status $error.code", ({ error, key }) => {
    expect(dictationErrorKey(error)).toBe(key);
  });

  it.each([
    { name: "NotAllowedError", desktop: true, key: "ai.dictation.micDeniedWindows" },
    { name: "SecurityError", desktop: true, key: "ai.dictation.micDeniedWindows" },
    { name: "NotAllowedError", desktop: false, key: "ai.dictation.noMicrophone" },
    { name: "SecurityError", desktop: false, key: "ai.dictation.noMicrophone" },
    { name: "NotFoundError", desktop: false, key: "ai.dictation.micMissing" },
    { name: "OverconstrainedError", desktop: true, key: "ai.dictation.micMissing" },
    { name: "NotReadableError", desktop: false, key: "ai.dictation.micBusy" },
    { name: "AbortError", desktop: true, key: "ai.dictation.micBusy" },
    { name: "TypeError", desktop: false, key: "ai.dictation.micFailed" },
  ])("microphone $name on desktop=$desktop", ({ name, desktop, key }) => {
    expect(microphoneErrorKey(name, desktop)).toBe(key);
  });
});

describe("recording type and elapsed time", () => {
  it.each([
    { supported: ["audio/webm;codecs=opus", "audio/webm"], type: "audio/webm;codecs=opus" },
    { supported: ["audio/mp4", "audio/webm"], type: "audio/webm" },
    { supported: ["audio/ogg;codecs=opus", "audio/mp4"], type: "audio/mp4" },
    { supported: ["audio/ogg;codecs=opus"], type: "audio/ogg;codecs=opus" },
    { supported: ["audio/wav"], type: undefined },
  ])("supports $supported", ({ supported, type }) => {
    expect(recordingType((candidate) => supported.includes(candidate))).toBe(type);
  });

  it("survives a recorder that throws on asking", () => {
    expect(recordingType(() => { throw new Error("no"); })).toBeUndefined();
  });

  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [9_999, "0:09"],
    [61_000, "1:01"],
    [180_000, "3:00"],
  ])("%i ms reads %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });
});
