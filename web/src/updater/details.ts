// The answers of the update window's commands, and what the page derives
// from them.

import { formatLongDate } from "@/ui";

/** The notes of one release in the requested language. */
export interface ReleaseNotes {
  new: string[];
  fixed: string[];
  security: string[];
}

/** One release as the update window shows it. */
export interface ReleaseDetails {
  version: string;
  channel: string;
  released_at: string | null;
  mandatory: boolean;
  rollback: boolean;
  size: number | null;
  notes: ReleaseNotes;
}

export type ProgressState = "idle" | "downloading" | "waiting" | "installing" | "failed";

/** The installation as the shell reports it. */
export interface UpdateProgress {
  state: ProgressState;
  downloaded: number;
  total: number | null;
  error: string | null;
}

/** The answer of `update_details`. */
export interface UpdateDetails {
  current: string;
  offer: ReleaseDetails | null;
  installed: ReleaseDetails | null;
  returned_from: string | null;
  progress: UpdateProgress;
}

/**
 * The release date as a calendar date in the interface language; null when it cannot be read.
 * A bare day ("2024-05-01") is that day wherever the window is: read as a date-time it would be
 * UTC midnight, the day before west of Greenwich.
 */
export function releaseDateText(text: string | null, language: string): string | null {
  if (text === null) return null;
  const shown = formatLongDate(text, language);
  return shown === "" ? null : shown;
}

/** How often the page asks for the progress while an installation runs. */
export const pollInterval = 400;

/** Downloading, waiting for the main window or installing. */
export function isActive(progress: UpdateProgress): boolean {
  return progress.state === "downloading" || progress.state === "waiting" || progress.state === "installing";
}

/** The download's share in whole percent (at most 100), or null while the size is unknown. */
export function percentage(progress: UpdateProgress): number | null {
  const { downloaded, total } = progress;
  if (typeof total !== "number" || total === 0) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

/**
 * The details to keep after an answer. While an installation runs the shell holds its release
 * outside the offer field, so an answer without offer but with an active or failed progress keeps
 * the release already shown; otherwise the window would claim to be up to date mid-install.
 */
export function mergeDetails(kept: UpdateDetails | null, answer: UpdateDetails): UpdateDetails {
  const installing = isActive(answer.progress) || answer.progress.state === "failed";
  if (answer.offer === null && installing && kept?.offer) return { ...answer, offer: kept.offer };
  return answer;
}

export type UpdaterView = "unavailable" | "loading" | "returned" | "whats-new" | "offer" | "up-to-date";

/** Which view the page shows; the first match wins. */
export function chooseView(details: UpdateDetails | null, unavailable: boolean): UpdaterView {
  if (unavailable) return "unavailable";
  if (!details) return "loading";
  if (details.returned_from !== null && !details.offer) return "returned";
  if (details.installed && !details.offer) return "whats-new";
  if (details.offer) return "offer";
  return "up-to-date";
}
