// The languages the AI tools write in, and the agent's own language.

/** Outgoing languages the AI translates into, in the order they are offered. */
export const aiLanguages = ["de", "en", "fr", "it", "es", "nl", "pl", "cs", "da", "sv", "tr", "ru", "uk"] as const;

/** The agent language: the first two letters of the interface language, in lower case. */
export function agentLanguage(uiLanguage: string): string {
  return uiLanguage.slice(0, 2).toLowerCase();
}

/** A language's name in the interface language; the code in upper case when it has none. */
export function languageName(code: string, uiLanguage: string): string {
  try {
    const name = new Intl.DisplayNames([uiLanguage], { type: "language", fallback: "none" }).of(code);
    if (name) return name.charAt(0).toLocaleUpperCase(uiLanguage) + name.slice(1);
  } catch {
    // A code that is no language tag falls through to the code itself.
  }
  return code.toUpperCase();
}
