// The signatures' requests: the company list (searched and whole), the company's settings, and the own
// and mailbox signatures, which answer 404 while there is none.

import { useQuery, useQueryClient, type QueryClient, type QueryKey } from "@tanstack/react-query";
import { useCallback } from "react";
import {
  ApiError,
  getMailAccountsByAccountSignature,
  getMeSignature,
  getSignatures,
  getTenantSettings,
} from "@/public";
import { isSignatureListKey, listParams, type CompanySignature, type SingleSignature } from "./rules";

const handled = { toastHandled: true } as const;

interface ListAnswer {
  items?: readonly CompanySignature[];
}

const noSignatures: readonly CompanySignature[] = [];

function itemsOf(answer: ListAnswer | undefined): readonly CompanySignature[] {
  return Array.isArray(answer?.items) ? answer.items : noSignatures;
}

/** GET /signatures with the trimmed search as `q` (none when empty). */
export function useSignatureList(search: string) {
  const query = getSignatures.useQuery<ListAnswer, readonly CompanySignature[]>(listParams(search), {
    meta: handled,
    select: itemsOf,
  });
  return query;
}

/** Every query of the signature list, whatever its search. */
export function refreshSignatures(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ predicate: (query) => isSignatureListKey(query.queryKey) });
}

export function useRefreshSignatures(): () => Promise<void> {
  const client = useQueryClient();
  return useCallback(() => refreshSignatures(client), [client]);
}

export interface TenantSettings {
  timezone?: unknown;
  signature_required?: unknown;
  [member: string]: unknown;
}

export const tenantSettingsKey = getTenantSettings.queryKey();

/** GET /tenant/settings, tried once. */
export function useTenantSettings() {
  return getTenantSettings.useQuery<TenantSettings>({ retry: false, meta: handled });
}

/** Whose single signature: the person's own, or a mailbox's. */
export type SignatureSource = { kind: "own" } | { kind: "mailbox"; id: string };

export function singleSignatureKey(source: SignatureSource): QueryKey {
  return source.kind === "own" ? getMeSignature.queryKey() : getMailAccountsByAccountSignature.queryKey(source.id);
}

async function fetchSingle(source: SignatureSource, signal: AbortSignal): Promise<SingleSignature | null> {
  try {
    const answer =
      source.kind === "own"
        ? await getMeSignature.fetch<SingleSignature>({ signal })
        : await getMailAccountsByAccountSignature.fetch<SingleSignature>(source.id, { signal });
    return answer;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return null;
    throw error;
  }
}

/** The single signature, or null while there is none (a 404). */
export function useSingleSignature(source: SignatureSource) {
  return useQuery<SingleSignature | null>({
    queryKey: singleSignatureKey(source),
    queryFn: ({ signal }) => fetchSingle(source, signal),
    meta: handled,
  });
}
