// The interface font's faces for the scripts the interface and its data are written in.

/**
 * A sample of each script the interface font must have ready: Latin and Cyrillic (Russian is the
 * default language, and tickets in any language carry names and subjects in either).
 */
const scripts = "Aa Яя";

/**
 * Starts fetching the interface font's faces for Latin and Cyrillic text without waiting for them.
 * The browser otherwise fetches a face when text first needs it: for Cyrillic that may be a row that
 * scrolls into a long list, and the face's arrival lays out every text of the page again in the
 * middle of the scroll. Fetched at start-up, it arrives while the page has little to lay out. A face
 * that fails to load leaves the fallback font, as it would without this.
 */
export function loadInterfaceFonts(): void {
  if (typeof document === "undefined" || !document.fonts?.load) return;
  const family = getComputedStyle(document.documentElement).fontFamily;
  if (!family) return;
  document.fonts.load(`1em ${family}`, scripts).catch(() => undefined);
}
