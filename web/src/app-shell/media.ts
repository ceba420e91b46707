import { useSyncExternalStore } from "react";

/** Whether a media query matches now; follows its changes (false where the environment has no media queries). */
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (onChange) => {
      if (typeof window.matchMedia !== "function") return () => {};
      const list = window.matchMedia(query);
      list.addEventListener("change", onChange);
      return () => list.removeEventListener("change", onChange);
    },
    () => typeof window.matchMedia === "function" && window.matchMedia(query).matches,
    () => false,
  );
}

/** Wide windows (at least 64 rem) get the navigation rail. */
export const wideQuery = "(min-width: 64rem)";
