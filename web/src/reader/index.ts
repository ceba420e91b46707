// The ticket reader: thread, notes, actions, history and side sections.

export { TicketReader, ReaderPlaceholder, DETAILS_KEY, type TicketReaderProps, type ReplySlotProps, type ForwardSlotProps, type ReplyMode } from "./ticket-reader";
export { InboxReader } from "./inbox-reader";
export { NoteForm, NoteCard, useNotes, type Note } from "./notes";
export { TicketHistory, eventText, actorText } from "./history";
export { ItemKindIcon, ScanBadge, ItemNoteForm, UploadButton, UPLOAD_LIMIT } from "./side";
export { weaveThread, gapBetween, gapText, isReadOnly, readerCommandOf, statusChoices, assigneeOptions, withTag, mentionTrigger, insertMention, erpOrderLink, erpBuyerLink } from "./rules";
