// Whether the most recently loaded content of a ticket's messages had an HTML
// part, per ticket and per message. Message content is not kept in the query
// cache, so the reply and forward formats read it from here.

interface Seen {
  hasHtml: boolean;
  order: number;
}

const byMessage = new Map<string, Seen>();
const byTicket = new Map<string, Seen>();
let counter = 0;

/** Records a loaded content of a message. */
export function recordMessageContent(ticket: string, message: string, hasHtml: boolean): void {
  counter += 1;
  const seen = { hasHtml, order: counter };
  byMessage.set(`${ticket}\u0000${message}`, seen);
  byTicket.set(ticket, seen);
}

/** Whether the last loaded content of any message of the ticket had HTML; undefined when none was loaded. */
export function lastTicketContentHadHtml(ticket: string): boolean | undefined {
  return byTicket.get(ticket)?.hasHtml;
}

/** Whether the last loaded content of the message had HTML; undefined when none was loaded. */
export function lastMessageContentHadHtml(ticket: string, message: string): boolean | undefined {
  return byMessage.get(`${ticket}\u0000${message}`)?.hasHtml;
}
