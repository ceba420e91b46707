// The session record of the sign-in answers and how the pages keep it.

import type { QueryClient } from "@tanstack/react-query";
import { setCsrfToken } from "@/api";
import { getAuthSession } from "@/public";
import type { SessionRecord } from "@/start/session";

export type { SessionRecord };

export type SessionStage = "active" | "totp_required" | "totp_setup_required";

/** The query key of GET /auth/session. */
export const sessionKey = getAuthSession.queryKey();

/** Takes a successful answer: its token goes to the REST client, the record into the session cache. */
export function acceptSessionRecord(queryClient: QueryClient, record: SessionRecord): void {
  setCsrfToken(record.csrf_token);
  queryClient.setQueryData(sessionKey, record);
}

/** Forgets the session on this page: no token, no cached record. */
export function dropSessionRecord(queryClient: QueryClient): void {
  setCsrfToken(null);
  queryClient.removeQueries({ queryKey: sessionKey, exact: true });
}

/** GET /auth/session past the cache, for the record after two-factor set-up. */
export async function fetchSessionRecord(queryClient: QueryClient): Promise<SessionRecord> {
  const record = await getAuthSession.fetch<SessionRecord>();
  acceptSessionRecord(queryClient, record);
  return record;
}
