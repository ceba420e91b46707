// The one-time code that the server's e-mails carry in the link's fragment.

import { useRouter } from "@tanstack/react-router";
import { useEffect, useState } from "react";

/** The token of a fragment ("#" optional): trimmed and lower-cased, exactly 64 hexadecimal digits, else null. */
export function linkTokenOf(fragment: string): string | null {
  const text = (fragment.startsWith("#") ? fragment.slice(1) : fragment).trim().toLowerCase();
  return /^[0-9a-f]{64}$/.test(text) ? text : null;
}

/**
 * The link token of the address the page was opened with, read once. Right
 * after the first display any fragment leaves the address: the current
 * history entry is replaced by the same path and query without it, so the
 * token stays neither in the address bar nor in the history.
 */
export function useLinkToken(): string | null {
  const router = useRouter();
  const [token] = useState(() => linkTokenOf(router.history.location.hash));
  useEffect(() => {
    const { pathname, search, hash } = router.history.location;
    if (hash !== "") void router.navigate({ href: pathname + search, replace: true });
  }, [router]);
  return token;
}
