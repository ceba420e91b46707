// The trash term: whole days from 1 to 365.

export interface TrashSettings {
  trash_days: number;
  manual_purge: boolean;
}

export const DEFAULT_TRASH_DAYS = 30;

/** The typed term as a number of days, or null when it is not a whole number from 1 to 365. */
export function trashDaysOf(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,3}$/.test(trimmed)) return null;
  const days = Number(trimmed);
  return days >= 1 && days <= 365 ? days : null;
}
