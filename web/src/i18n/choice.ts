import i18next from "i18next";
import { defaultLanguage, isSupportedLanguage, supportedLanguages, type Language } from "./languages";

/** Local-storage key of the language chosen on this device. */
export const languageStorageKey = "corvane.locale";

function readStored(): string | null {
  try {
    return window.localStorage.getItem(languageStorageKey);
  } catch {
    return null;
  }
}

function store(language: Language): void {
  try {
    window.localStorage.setItem(languageStorageKey, language);
  } catch {
    // Storage may be unavailable or full; the choice then lasts for this page only.
  }
}

function browserLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  if (navigator.languages?.length) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

/**
 * The language to start in: the address's "lang" parameter (stored when it differs from the
 * stored choice), else the stored choice, else the first browser language whose primary part is
 * supported, else Russian.
 */
export function chooseLanguage(): Language {
  const stored = readStored();
  const asked = new URLSearchParams(window.location.search).get("lang");
  if (isSupportedLanguage(asked)) {
    if (asked !== stored) store(asked);
    return asked;
  }
  if (isSupportedLanguage(stored)) return stored;
  for (const preferred of browserLanguages()) {
    const primary = preferred.toLowerCase().split("-")[0];
    if (isSupportedLanguage(primary)) return primary;
  }
  return defaultLanguage;
}

/** Remembers the language on this device and switches every mounted text to it. */
export async function setLanguage(language: Language): Promise<void> {
  if (!supportedLanguages.includes(language)) return;
  store(language);
  await i18next.changeLanguage(language);
  if (typeof document !== "undefined") document.documentElement.lang = language;
}
