/** The interface languages, in the order of the language switch. */
export const supportedLanguages = ["ru", "en", "de"] as const;

export type Language = (typeof supportedLanguages)[number];

/** Used when nothing else decides. */
export const defaultLanguage: Language = "ru";

/** A key missing in the current language is taken from this one. */
export const fallbackLanguage: Language = "en";

/** Each language named in itself, as the language switches show it. */
export const languageNames: Readonly<Record<Language, string>> = {
  ru: "Русский",
  en: "English",
  de: "Deutsch",
};

export function isSupportedLanguage(value: unknown): value is Language {
  return typeof value === "string" && (supportedLanguages as readonly string[]).includes(value);
}
