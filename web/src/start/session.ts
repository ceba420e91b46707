// The session record, sign-out, the site's company and the signed-out mark.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { platform, setCsrfToken } from "@/api";
import { ApiError, getAuthCompany, getAuthSession, logout } from "@/public";
import { clearDraftsAndHandoff } from "./handoff";
import { clearRecentSearches } from "./recent-searches";

/** The signed-in person as the session record gives them. */
export interface SessionUser {
  id: string;
  name: string;
  email: string;
  /** "admin", "agent", "team_lead" or "auditor". */
  role: string;
}

/** The answer of GET /auth/session (and of sign-in and the code check). */
export interface SessionRecord {
  csrf_token: string;
  /** "active", "totp_required" or "totp_setup_required". */
  stage: string;
  user: SessionUser;
}

/** The company whose site the page is on (GET /auth/company). */
export interface SiteCompany {
  id: string;
  name: string;
  site_login_url?: string | null;
}

const signedOutKey = "corvane.signed-out";

/** The session query, plus whether the server said the person is signed out and whether the session is usable. */
export function useSession() {
  const query = getAuthSession.useQuery<SessionRecord>({ retry: false, staleTime: 60_000 });
  const { data } = query;
  useEffect(() => {
    if (data !== undefined) setCsrfToken(data.csrf_token);
  }, [data]);
  const signedOut = query.error instanceof ApiError && query.error.status === 401;
  const active = !signedOut && data?.stage === "active";
  return { ...query, signedOut, active };
}

/**
 * Signs the person out (through the shell on the desktop, POST /auth/logout in
 * a browser). Settled either way, it forgets the request token, the recent
 * searches, every unsent draft and a pending update hand-off, sets the
 * signed-out mark, awaits `after` and empties the query cache.
 */
export function useSignOut(after: () => Promise<void> | void) {
  const client = useQueryClient();
  const finish = async () => {
    setCsrfToken(null);
    clearRecentSearches();
    clearDraftsAndHandoff();
    markSignedOut();
    await after();
    client.removeQueries();
  };
  const browserSignIn = platform.browserSignIn;
  return useMutation<unknown, Error, void>(
    browserSignIn
      ? { mutationKey: ["signOut"], mutationFn: () => browserSignIn.signOut(), onSettled: finish }
      : { mutationKey: logout.mutationKey, mutationFn: () => logout.fetch({}), onSettled: finish },
  );
}

/** The site's company; asked in a browser always, on the desktop only once signed in. */
export function useSiteCompany({ signedIn }: { signedIn: boolean }): SiteCompany | undefined {
  const query = getAuthCompany.useQuery<SiteCompany>(undefined, {
    enabled: signedIn || !platform.browserSignIn,
    retry: false,
    staleTime: Infinity,
  });
  return query.data;
}

/** Leaves the mark that the sign-in page reads to say "You have signed out". */
export function markSignedOut(): void {
  try {
    window.sessionStorage.setItem(signedOutKey, "1");
  } catch {
    // Without storage the notice is simply not shown.
  }
}

/** Whether the signed-out mark was set; removes it. */
export function takeSignedOutMark(): boolean {
  try {
    const present = window.sessionStorage.getItem(signedOutKey) !== null;
    if (present) window.sessionStorage.removeItem(signedOutKey);
    return present;
  } catch {
    return false;
  }
}
