// Mail that is not a reply: forwarding a message or a thread, and a new email to a customer.

export { ForwardDialog, forwardFormat, type ForwardDialogProps } from "./forward-dialog";
export { NewMailButton, NewMailDialog, newMailFormat, useSendingMailboxes, type NewMailDialogProps } from "./new-mail-dialog";
export * from "./rules";
