// The reader in the inbox page's reader slot.

import type { ReaderSlotProps } from "@/inbox/page/inbox-page";
import { ReplyComposer } from "@/composer";
import { ForwardDialog } from "@/mail-out/forward-dialog";
import { TicketReader, type ForwardSlotProps, type ReplySlotProps } from "./ticket-reader";

function forwardSlot(props: ForwardSlotProps) {
  return <ForwardDialog {...props} />;
}

function ReplySlot({ ticket, defaultTo, open, mode, focusRequest, onDraft, onClose, onDone }: ReplySlotProps) {
  return (
    <ReplyComposer
      ticket={ticket}
      defaultTo={defaultTo}
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      mode={mode}
      focusRequest={focusRequest}
      onDraftChange={onDraft}
      onDone={() => onDone()}
    />
  );
}

const replySlot = (props: ReplySlotProps) => <ReplySlot {...props} />;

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
      replySlot={replySlot}
    />
  );
}
