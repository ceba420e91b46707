// The reader in the inbox page's reader slot.

import type { ReaderSlotProps } from "@/inbox/page/inbox-page";
import { ForwardDialog } from "@/mail-out/forward-dialog";
import { TicketReader, type ForwardSlotProps } from "./ticket-reader";

function forwardSlot(props: ForwardSlotProps) {
  return <ForwardDialog {...props} />;
}

export function InboxReader({ ticket, callbacks, replyRequest, me, role, narrow, hasNext }: ReaderSlotProps) {
  return (
    <TicketReader
      ticket={ticket}
      me={me}
      role={role}
      narrow={narrow}
      replyRequest={replyRequest}
      focusReply={replyRequest > 0}
      onBack={callbacks.back}
      onNext={hasNext ? callbacks.next : undefined}
      onDone={callbacks.done}
      onRemoved={callbacks.removed}
      onRestored={callbacks.restored}
      forwardSlot={forwardSlot}
    />
  );
}
