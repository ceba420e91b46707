import { platform } from "@/api";

/**
 * Whether this page is the desktop program's main window (not a browser tab,
 * not the update window). Decided once when the page loads.
 */
export const isDesktopMainWindow: boolean =
  platform.kind === "desktop" && !window.location.pathname.startsWith("/updater");
