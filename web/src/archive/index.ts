// The archive of messages from tickets purged from the trash.

export { ArchivePage, SEARCH_DEBOUNCE_MS, type ArchivedMessage } from "./archive-page";
export { archiveQuery, hasFilters, localMidnightIso, type ArchiveFilterValues, type ArchiveQuery } from "./model";
