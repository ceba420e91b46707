// Idempotency keys of the workspace's changes: one key per distinct request body, renewed after each
// success, so that pressing again after a network failure never acts twice while two distinct notes
// or files that happen to look alike (same title, or same name, size and time) are both created.

import { useCallback, useMemo, useRef } from "react";
import { randomUuid } from "@/public";

export interface RenewingKey {
  /** The key for this payload: the same while its JSON text is the one seen last, else a new one. */
  keyFor(payload: unknown): string;
  /** Forgets the key after a success: the next request, even with the same payload, gets a new one. */
  renew(): void;
}

export function useRenewingKey(): RenewingKey {
  const last = useRef<{ json: string; key: string } | null>(null);
  const keyFor = useCallback((payload: unknown) => {
    const json = JSON.stringify(payload);
    if (last.current && last.current.json === json) return last.current.key;
    const key = randomUuid();
    last.current = { json, key };
    return key;
  }, []);
  const renew = useCallback(() => {
    last.current = null;
  }, []);
  return useMemo(() => ({ keyFor, renew }), [keyFor, renew]);
}
