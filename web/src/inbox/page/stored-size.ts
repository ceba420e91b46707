// Pane sizes remembered in local storage, and the limits the window sets.

import { useEffect, useState, useSyncExternalStore } from "react";

/** How long after the last change a size is written. */
export const storeDelay = 150;

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

export function readStoredSize(key: string, initial: number, min: number, max: number): number {
  try {
    const text = localStorage.getItem(key);
    const value = text === null ? NaN : Number(text);
    return Number.isFinite(value) && value > 0 ? clamp(value, min, max) : initial;
  } catch {
    return initial;
  }
}

/** [size, setSize]: read once, clamped; written back 150 ms after the last change. */
export function useStoredSize(key: string, initial: number, min: number, max: number): [number, (size: number) => void] {
  const [size, setSize] = useState(() => readStoredSize(key, initial, min, max));
  useEffect(() => {
    const timer = setTimeout(() => {
      try {
        localStorage.setItem(key, String(size));
      } catch {
        // Storage may be full or refused; the size still holds for this page.
      }
    }, storeDelay);
    return () => clearTimeout(timer);
  }, [key, size]);
  return [size, setSize];
}

export const navigationWidth = { key: "corvane.inbox.navigation-width", initial: 240, min: 192, max: 360 } as const;
export const listRowsHeight = { key: "corvane.inbox.list-rows-height", initial: 320, min: 160, max: 1200 } as const;

/** The navigation's upper limit for a window width. */
export function navigationLimit(windowWidth: number): number {
  return Math.min(navigationWidth.max, Math.max(navigationWidth.min, windowWidth * 0.35 - 116));
}

/** The list height's upper limit for a window height. */
export function listHeightLimit(windowHeight: number): number {
  return Math.min(listRowsHeight.max, Math.max(listRowsHeight.min, Math.round(windowHeight * 0.6)));
}

let windowSize = { width: 1280, height: 800 };

function readWindow() {
  if (typeof window === "undefined") return windowSize;
  if (window.innerWidth !== windowSize.width || window.innerHeight !== windowSize.height) {
    windowSize = { width: window.innerWidth, height: window.innerHeight };
  }
  return windowSize;
}

function subscribeWindow(onChange: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  window.addEventListener("resize", onChange);
  return () => window.removeEventListener("resize", onChange);
}

const serverSize = () => ({ width: 1280, height: 800 });

/** The window's size, tracked on resize (1280 × 800 without a window). */
export function useWindowSize(): { width: number; height: number } {
  return useSyncExternalStore(subscribeWindow, readWindow, serverSize);
}
