// One clock for every row: the current time, refreshed every 60 s while
// anything listens, from a single timer however many rows there are.

import { useSyncExternalStore } from "react";

export const clockInterval = 60_000;

let now = Date.now();
let timer: ReturnType<typeof setInterval> | undefined;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  if (listeners.size === 0) {
    now = Date.now();
    timer = setInterval(() => {
      now = Date.now();
      for (const notify of listeners) notify();
    }, clockInterval);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

const snapshot = () => now;

/** The shared current time in milliseconds. */
export function useNow(): number {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/** How many timers the clock runs (for tests). */
export function clockTimers(): number {
  return timer === undefined ? 0 : 1;
}
