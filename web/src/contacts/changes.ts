// What every contact change shares: the If-Match header, a key kept while the change is the same,
// and the refetch of everything the change can touch.

import { useQueryClient, type QueryClient, type QueryKey } from "@tanstack/react-query";
import { useCallback } from "react";
import { useIdempotencyKey } from "@/public";

/** The paths whose queries a contact change refetches: the path itself and every path below it. */
const touchedPaths = ["/contacts", "/companies", "/tickets"];

/** True for a key whose path is one of `paths` or lies below one (by path segment, never by text prefix). */
export function keyUnder(key: QueryKey, paths: readonly string[]): boolean {
  const head = key[0];
  return typeof head === "string" && paths.some((path) => head === path || head.startsWith(path + "/"));
}

export function refetchAfterChange(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ predicate: (query) => keyUnder(query.queryKey, touchedPaths) });
}

/** Headers for a change of a versioned record; the key stays while the target and body stay the same. */
export function useChangeHeaders(): (target: string, version: number, body: unknown) => Record<string, string> {
  const keyFor = useIdempotencyKey();
  return useCallback(
    (target, version, body) => ({ "If-Match": `"${version}"`, "Idempotency-Key": keyFor({ target, body }) }),
    [keyFor],
  );
}

export function useRefetchAfterChange(): () => Promise<void> {
  const client = useQueryClient();
  return useCallback(() => refetchAfterChange(client), [client]);
}
