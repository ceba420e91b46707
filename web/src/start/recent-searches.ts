// The person's recent searches, kept in local storage per person.

const sharedKey = "corvane.search.recent";
const limit = 8;

function keyOf(scope: string): string {
  return `${sharedKey}.${encodeURIComponent(scope)}`;
}

/** The scope's recent searches, newest first (at most 8); an empty list on any failure. */
export function readRecentSearches(scope: string): string[] {
  try {
    const storage = window.localStorage;
    if (storage.getItem(sharedKey) !== null) storage.removeItem(sharedKey);
    const parsed: unknown = JSON.parse(storage.getItem(keyOf(scope)) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((entry): entry is string => typeof entry === "string").slice(0, limit);
  } catch {
    return [];
  }
}

/** Puts a search at the front of the scope's list; texts under 2 or over 2,048 characters, or with NUL, are not kept. */
export function addRecentSearch(text: string, scope: string): void {
  const search = text.trim();
  if (search.length < 2 || search.length > 2048 || search.includes("\0")) return;
  try {
    const next = [search, ...readRecentSearches(scope).filter((entry) => entry !== search)].slice(0, limit);
    window.localStorage.setItem(keyOf(scope), JSON.stringify(next));
  } catch {
    // A full or missing storage only forgets the search.
  }
}

/** Forgets the recent searches of every person on this device. */
export function clearRecentSearches(): void {
  try {
    const storage = window.localStorage;
    const keys: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key !== null && (key === sharedKey || key.startsWith(`${sharedKey}.`))) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // Nothing stored can be cleared.
  }
}
