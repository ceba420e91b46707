// The inbox: page and panes, ticket list, change feed and notifications.

export {
  InboxPage,
  type InboxPageProps,
  type NavigationSlotProps,
  type ReaderCallbacks,
  type ReaderSlotProps,
  type SearchSlotProps,
} from "./page/inbox-page";
export { ActionsBarSlot, InActionsBar } from "./page/actions-bar";
export { PaneDivider, dividerKey, type PaneDividerProps } from "./page/divider";
export { useStoredSize } from "./page/stored-size";
export { validateInboxSearch, isTrashOrder, sortOrders, withGroupsSelection, withSearchFilters, type InboxState, type SearchFilters } from "./state";
export { TicketList, listParamsOf, type TicketListProps } from "./list/ticket-list";
export { TicketRow } from "./list/ticket-row";
export { StatusSelect, SortOrderButtons } from "./list/controls";
export { ImportedBadge, NewsletterBadge, PriorityMark, SlaBadge, StatusChip, TicketNumber } from "./list/badges";
export { formatHoursMinutes, formatSlaDuration } from "./list/format";
export { listTitle, ticketListParams } from "./list/params";
export { useTicketCounts, useTicketPages, type TicketSummary } from "./list/queries";
export { LoadMore } from "./list/load-more";
export { useGroups, groupWithDescendants, type TicketGroup } from "./data/groups";
export { useViews, viewName, type SavedView } from "./data/views";
export { ChangeFeed } from "./feed/change-feed";
export { useChangeFeed } from "./feed/use-change-feed";
export { NotificationBell } from "./notifications/bell";
export { NotificationsPanel } from "./notifications/panel";
export { useTicketSelection, type TicketSelection, type Selection } from "./bulk/selection";
export { BulkToolbar, SelectLoadedBox, type BulkToolbarProps } from "./bulk/toolbar";
export { bulkError, bulkReport, ticketActionError, undoRequestOf, type BulkAction, type BulkAnswer, type BulkRequest } from "./bulk/outcome";
export { dropAndRefresh, dropFromLists, refreshTicket, type ListKind } from "./bulk/cache";
export { runBulk } from "./bulk/run";
export { TicketMenu, TicketMenuHost, createTicketMenuHandle } from "./ticket/menu";
export { restoreTicket, setTicketRead, shareableTicketLink, ticketLink, trashTicket, useMarkReadOnOpen, useTicketChange } from "./ticket/actions";
export { NewsletterMenu, NewsletterSwitch, useNewsletterChange } from "./ticket/newsletter";
export { TicketSlaLine, type TicketSla } from "./ticket/sla-line";
export { useReaders, useViewingHeartbeat } from "./ticket/presence";
