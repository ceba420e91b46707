// The archive's filters as request parameters: a trimmed search, and dates sent as the local
// midnight of the chosen day (the until day itself is excluded).

/** The local midnight of a "YYYY-MM-DD" date input's value as an ISO time stamp; null for anything else. */
export function localMidnightIso(value: string): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]) - 1;
  const day = Number(m[3]);
  // Built from its parts: new Date("YYYY-MM-DD") would be midnight in UTC.
  const date = new Date(year, month, day);
  if (date.getFullYear() !== year || date.getMonth() !== month || date.getDate() !== day) return null;
  return date.toISOString();
}

export interface ArchiveFilterValues {
  search: string;
  from: string;
  until: string;
}

export interface ArchiveQuery {
  q?: string;
  from?: string;
  until?: string;
}

/** The list request's parameters: empty or invalid filters are left out. */
export function archiveQuery(filters: ArchiveFilterValues): ArchiveQuery {
  const query: ArchiveQuery = {};
  const q = filters.search.trim();
  if (q !== "") query.q = q;
  const from = localMidnightIso(filters.from);
  if (from !== null) query.from = from;
  const until = localMidnightIso(filters.until);
  if (until !== null) query.until = until;
  return query;
}

export function hasFilters(filters: ArchiveFilterValues): boolean {
  return Object.keys(archiveQuery(filters)).length > 0;
}
