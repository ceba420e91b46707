// SLOT: the signature panel of a mailbox. The mailbox wrapper of the single-signature editor goes
// here (it reads and writes GET, PUT and DELETE /mail-accounts/{id}/signature); until it is in
// this branch, the panel shows only its title.

import type { Mailbox } from "./model";

export function MailboxSignaturePanel({ mailbox }: { mailbox: Mailbox }) {
  void mailbox;
  return null;
}
