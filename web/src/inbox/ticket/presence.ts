// Who reads which ticket: the heartbeat of the open ticket, and the viewers of the list.

import { useEffect, useMemo } from "react";
import { useUsersDirectory } from "@/app-shell/users";
import { deleteTicketsByTicketViewing, getTicketsViewing, putTicketsByTicketViewing } from "@/public";

/** How often the open ticket is announced, and how often the list's viewers are read. */
export const heartbeatInterval = 20_000;
export const readersInterval = 15_000;

/** Goodbyes waiting for a turn of the event loop, by ticket: a remount of the same ticket takes its one back. */
const goodbyes = new Map<string, ReturnType<typeof setTimeout>>();

/**
 * While a ticket is open: PUT its viewing at once and every 20 s; when it
 * closes or another opens, DELETE the viewing. Failures are ignored. The
 * goodbye waits one turn, so that an effect run twice for the same display
 * (strict mode) neither says goodbye nor greets twice.
 */
export function useViewingHeartbeat(ticketId: string | undefined): void {
  useEffect(() => {
    if (ticketId === undefined) return;
    const beat = () => void putTicketsByTicketViewing.fetch(ticketId).catch(() => {});
    const pending = goodbyes.get(ticketId);
    if (pending !== undefined) {
      clearTimeout(pending);
      goodbyes.delete(ticketId);
    } else beat();
    const timer = setInterval(beat, heartbeatInterval);
    return () => {
      clearInterval(timer);
      goodbyes.set(
        ticketId,
        setTimeout(() => {
          goodbyes.delete(ticketId);
          void deleteTicketsByTicketViewing.fetch(ticketId).catch(() => {});
        }, 0),
      );
    };
  }, [ticketId]);
}

interface ViewingAnswer {
  items?: Array<{ ticket_id: string; user_ids?: string[] }>;
}

const none: ReadonlyMap<string, readonly string[]> = new Map();

/** Ticket id → the names of its viewers from the directory (an empty name when none is known). */
export function readersOf(answer: ViewingAnswer | undefined, names: ReadonlyMap<string, { name: string }>): ReadonlyMap<string, readonly string[]> {
  const items = Array.isArray(answer?.items) ? answer.items : [];
  if (items.length === 0) return none;
  const map = new Map<string, readonly string[]>();
  for (const item of items) {
    const ids = Array.isArray(item.user_ids) ? item.user_ids : [];
    if (ids.length === 0) continue;
    const known = ids.flatMap((id) => {
      const name = names.get(id)?.name;
      return name ? [name] : [];
    });
    // Viewers the directory does not know are left out; with none known the row still says "a colleague".
    map.set(item.ticket_id, known.length > 0 ? known : [""]);
  }
  return map;
}

/** GET /tickets/viewing every 15 s, without retry and without error toasts. */
export function useReaders(enabled = true): ReadonlyMap<string, readonly string[]> {
  const { byId } = useUsersDirectory();
  const { data } = getTicketsViewing.useQuery<ViewingAnswer>({
    enabled,
    refetchInterval: readersInterval,
    retry: false,
    staleTime: 0,
    meta: { toastHandled: true },
  });
  return useMemo(() => readersOf(data, byId), [data, byId]);
}
