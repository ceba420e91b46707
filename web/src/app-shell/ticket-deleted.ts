// The ticket-deleted event: the reader closes a ticket that a colleague
// deleted, but not one that this person deleted a moment ago.

export const ticketDeletedEvent = "corvane:ticket-deleted";

/** How long a deletion of one's own is remembered. */
export const ownDeletionMemory = 30_000;

const ownDeletions = new Map<string, ReturnType<typeof setTimeout>>();

/** Remembers for 30 seconds that this person deleted the ticket. */
export function markOwnDeletion(ticketId: string): void {
  const earlier = ownDeletions.get(ticketId);
  if (earlier !== undefined) clearTimeout(earlier);
  ownDeletions.set(
    ticketId,
    setTimeout(() => ownDeletions.delete(ticketId), ownDeletionMemory),
  );
}

/** Announces a deletion reported by the server, unless it was this person's own. */
export function announceTicketDeletion(ticketId: string): void {
  const own = ownDeletions.get(ticketId);
  if (own !== undefined) {
    clearTimeout(own);
    ownDeletions.delete(ticketId);
    return;
  }
  window.dispatchEvent(new CustomEvent<string>(ticketDeletedEvent, { detail: ticketId }));
}

/** Calls the handler with the id of every announced deletion; returns the unsubscribe function. */
export function onTicketDeleted(handler: (ticketId: string) => void): () => void {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === "string") handler(detail);
  };
  window.addEventListener(ticketDeletedEvent, listener);
  return () => window.removeEventListener(ticketDeletedEvent, listener);
}
