// The archive of messages from tickets purged from the trash.

export { archiveQuery, hasFilters, localMidnightIso, type ArchiveFilterValues, type ArchiveQuery } from "./model";
