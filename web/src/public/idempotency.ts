import { useCallback, useMemo, useRef } from "react";

function hex(byte: number): string {
  return byte.toString(16).padStart(2, "0");
}

/**
 * A random version-4 UUID. Uses `crypto.randomUUID` where the environment has
 * it and builds one from `crypto.getRandomValues` where it does not (older web
 * views, pages that are not a secure context).
 */
export function randomUuid(): string {
  const source = globalThis.crypto;
  if (typeof source.randomUUID === "function") return source.randomUUID();
  const bytes = source.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const h = Array.from(bytes, hex).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/**
 * Returns `keyFor(payload)`: the same "Idempotency-Key" for as long as the
 * payload's JSON text stays the one seen last, a fresh random UUID as soon as
 * it differs. Each component instance remembers one payload.
 */
export function useIdempotencyKey(): (payload: unknown) => string {
  const last = useRef<{ json: string | undefined; key: string } | null>(null);
  return useCallback((payload: unknown) => {
    const json = JSON.stringify(payload);
    const seen = last.current;
    if (seen && seen.json === json) return seen.key;
    const key = randomUuid();
    last.current = { json, key };
    return key;
  }, []);
}

export interface RenewingKey {
  /** The key for this payload: the same while its JSON text is the one seen last, else a new one. */
  keyFor(payload: unknown): string;
  /** Forgets the key after a success: the next request, even with the same payload, gets a new one. */
  renew(): void;
}

/**
 * `useIdempotencyKey` that is also renewed after each success: pressing again after a network failure
 * never acts twice, while the same request asked for again after a success (a second note equal to
 * the first, the same order after other changes) acts again.
 */
export function useRenewingKey(): RenewingKey {
  const keyFor = useIdempotencyKey();
  const renewal = useRef(0);
  const keyOf = useCallback((payload: unknown) => keyFor([renewal.current, payload]), [keyFor]);
  const renew = useCallback(() => {
    renewal.current += 1;
  }, []);
  return useMemo(() => ({ keyFor: keyOf, renew }), [keyOf, renew]);
}
