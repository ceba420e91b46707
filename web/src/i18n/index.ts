import i18next from "i18next";
import ICU from "i18next-icu";
import { initReactI18next, useTranslation } from "react-i18next";
import { defaultLanguage, fallbackLanguage, isSupportedLanguage, type Language } from "./languages";
import { tables } from "./tables";

export { supportedLanguages, languageNames, isSupportedLanguage, defaultLanguage, fallbackLanguage } from "./languages";
export type { Language } from "./languages";
export { chooseLanguage, setLanguage, languageStorageKey } from "./choice";
export type { TextKey, Group } from "./manifest";

/** The translation library's instance; outside components use `i18n.t(key, args)`. */
export const i18n = i18next;

let initialised: Promise<unknown> | undefined;

function setDocumentLanguage(language: string): void {
  if (typeof document !== "undefined") document.documentElement.lang = language;
}

/**
 * Sets up the texts once: the three tables as one namespace each, ICU messages, flat keys (no key
 * or namespace separator: some keys are prefixes of others), no escaping of inserted values (React
 * escapes; a translated text must never go into an HTML string), and the React binding that
 * re-renders components when the language changes. A later call only switches the language.
 */
export async function initTexts(language: Language = defaultLanguage): Promise<void> {
  if (!initialised) {
    i18next.on("languageChanged", setDocumentLanguage);
    initialised = i18next
      .use(new ICU())
      .use(initReactI18next)
      .init({
        resources: {
          ru: { translation: { ...tables.ru } },
          en: { translation: { ...tables.en } },
          de: { translation: { ...tables.de } },
        },
        lng: language,
        fallbackLng: fallbackLanguage,
        ns: ["translation"],
        defaultNS: "translation",
        keySeparator: false,
        nsSeparator: false,
        interpolation: { escapeValue: false },
        returnNull: false,
        react: { useSuspense: false },
      });
    await initialised;
  } else {
    await initialised;
    if (i18next.language !== language) await i18next.changeLanguage(language);
  }
  setDocumentLanguage(language);
}

/** The interface language that texts are currently taken from. */
export function currentLanguage(): Language {
  const language = i18next.resolvedLanguage ?? i18next.language;
  return isSupportedLanguage(language) ? language : fallbackLanguage;
}

/** The current interface language; the component re-renders when it changes. */
export function useLanguage(): Language {
  const { i18n: instance } = useTranslation();
  const language = instance.resolvedLanguage ?? instance.language;
  return isSupportedLanguage(language) ? language : fallbackLanguage;
}
