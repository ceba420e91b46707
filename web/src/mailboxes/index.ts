// The mailboxes page and the mailbox connection wizard.

export { MailboxesPage } from "./mailboxes-page";
export { NewMailboxPage } from "./new-mailbox-page";
export { ConnectMailboxWizard } from "./connect-wizard";
export { HistoryDepthMenu, MailboxPasswordInput } from "./shared";
export type { Mailbox, MailboxStatus } from "./model";
