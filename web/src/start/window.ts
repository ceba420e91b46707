import { platform } from "@/api";

/**
 * Whether this page is the desktop program's main window (not a browser tab,
 * not the update window). Decided once when the page loads.
 */
export const isDesktopMainWindow: boolean =
  platform.kind === "desktop" && !window.location.pathname.startsWith("/updater");

/** The start page's file address, under which the desktop program opens its main window. */
const startPagePath = "/index.html";

/**
 * Gives the start page its application address: the program opens the main
 * window at "/index.html", which no route names, so the page would start on
 * the not-found page and an update hand-off (restored only at "/") would be
 * lost. The query string and fragment are kept; no history entry is added.
 */
export function settleStartAddress(): void {
  const { pathname, search, hash } = window.location;
  if (pathname !== startPagePath) return;
  try {
    window.history.replaceState(window.history.state, "", `/${search}${hash}`);
  } catch {
    // The page stays where it is; the not-found page leads on to the tickets.
  }
}
