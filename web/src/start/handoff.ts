// The update hand-off: just before the shell installs an update it asks the
// main window's page to save where it is and its unsent drafts; the next load
// of the main window puts them back.

/** What the page saved before an update. */
export interface UpdateHandoff {
  /** Time of saving, in milliseconds since 1970-01-01 UTC. */
  at: number;
  /** The page's path and query string when saved. */
  path: string;
  /** Every unsent draft, by its session-storage key. */
  drafts: Record<string, string>;
}

export const handoffKey = "corvane.update.handoff";
export const draftKeyPrefix = "corvane.draft.";

/** A hand-off older than this is ignored. */
export const handoffMaxAge = 600_000;

declare global {
  var __corvaneBeforeUpdate: (() => void) | undefined;
}

function draftEntries(): Record<string, string> {
  const drafts: Record<string, string> = {};
  const storage = window.sessionStorage;
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key === null || !key.startsWith(draftKeyPrefix)) continue;
    const value = storage.getItem(key);
    if (value !== null) drafts[key] = value;
  }
  return drafts;
}

/** Saves the page's path and unsent drafts for the next start; errors are ignored. */
export function saveUpdateHandoff(): void {
  try {
    const handoff: UpdateHandoff = {
      at: Date.now(),
      path: window.location.pathname + window.location.search,
      drafts: draftEntries(),
    };
    window.localStorage.setItem(handoffKey, JSON.stringify(handoff));
  } catch {
    // Nothing is saved; the update goes on all the same.
  }
}

/**
 * A saved path that stays on this page's origin: it begins with one slash,
 * and holds no backslash (which browsers read as a slash, "/\x" as "//x") and
 * no control character (which address parsing drops, joining what is around it).
 */
export function isLocalPath(path: string): boolean {
  if (!path.startsWith("/") || path.startsWith("//")) return false;
  for (const character of path) {
    const code = character.codePointAt(0)!;
    if (character === "\\" || code < 0x20 || (code >= 0x7f && code <= 0x9f)) return false;
  }
  return true;
}

function takeStored(): string | null {
  try {
    const text = window.localStorage.getItem(handoffKey);
    if (text !== null) window.localStorage.removeItem(handoffKey);
    return text;
  } catch {
    return null;
  }
}

/**
 * Takes the saved hand-off (removing it whether it is used or not) and, when
 * it is at most ten minutes old, restores its drafts and, on the page "/",
 * its address without a new history entry. Never throws.
 */
export function restoreUpdateHandoff(now: number = Date.now()): void {
  const text = takeStored();
  if (text === null) return;
  let handoff: Partial<UpdateHandoff>;
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== "object") return;
    handoff = parsed as Partial<UpdateHandoff>;
  } catch {
    return;
  }
  if (typeof handoff.at !== "number" || !Number.isFinite(handoff.at) || now - handoff.at > handoffMaxAge) return;

  const drafts = handoff.drafts;
  if (drafts !== null && typeof drafts === "object") {
    for (const [key, value] of Object.entries(drafts)) {
      if (!key.startsWith(draftKeyPrefix) || typeof value !== "string") continue;
      try {
        window.sessionStorage.setItem(key, value);
      } catch {
        // A draft that cannot be stored is lost; the others are still tried.
      }
    }
  }

  const path = handoff.path;
  if (window.location.pathname === "/" && typeof path === "string" && isLocalPath(path)) {
    try {
      window.history.replaceState(window.history.state, "", path);
    } catch {
      // An address the history refuses leaves the page where it is.
    }
  }
}

/** Lets the shell's script call "globalThis.__corvaneBeforeUpdate?.()" save the hand-off. */
export function installBeforeUpdateHook(): void {
  globalThis.__corvaneBeforeUpdate = saveUpdateHandoff;
}

/** Forgets every unsent draft and a pending hand-off (at sign-out: the next person must not get them). */
export function clearDraftsAndHandoff(): void {
  try {
    for (const key of Object.keys(draftEntries())) window.sessionStorage.removeItem(key);
  } catch {
    // No session storage: no drafts.
  }
  try {
    window.localStorage.removeItem(handoffKey);
  } catch {
    // No local storage: no hand-off.
  }
}
