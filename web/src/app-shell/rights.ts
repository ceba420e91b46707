// The rights model: which sections and actions a person sees.

import { getProfilesMine } from "@/public";

export type RightScope = "own" | "all";

export interface RightGrant {
  right: string;
  scope: RightScope;
}

/** A rights profile (GET /profiles/mine); `rights` may be absent. */
export interface RightsProfile {
  id?: string;
  name?: string;
  rights?: readonly RightGrant[] | null;
}

export interface Rights {
  /** The right is held with scope all (or the person holds every right). */
  holds(right: string): boolean;
  /** The right is held with any scope. */
  holdsOwn(right: string): boolean;
  readonly profile: RightsProfile | null | undefined;
}

const agentGrants: readonly RightGrant[] = [
  { right: "users.edit", scope: "own" },
  { right: "filters.edit", scope: "own" },
  { right: "text_blocks.edit", scope: "own" },
  { right: "signature.unprotect", scope: "all" },
  { right: "tickets.delete", scope: "all" },
];

/** Grants by role for a person whose profile carries no rights list; null means every right. */
const roleGrants: Readonly<Record<string, readonly RightGrant[] | null>> = {
  admin: null,
  agent: agentGrants,
  team_lead: [
    ...agentGrants,
    { right: "reports.show", scope: "all" },
    { right: "newsletters.edit", scope: "all" },
    { right: "searches.share", scope: "all" },
  ],
  auditor: [
    { right: "audit.read", scope: "all" },
    { right: "reports.show", scope: "all" },
  ],
};

function grantsOf(role: string, profile: RightsProfile | null | undefined): readonly RightGrant[] | null {
  if (profile && Array.isArray(profile.rights)) return profile.rights;
  return Object.hasOwn(roleGrants, role) ? roleGrants[role]! : [];
}

/** The rights of a person with this role and profile: the profile's list when it has one, else the role's. */
export function rightsOf(role: string, profile: RightsProfile | null | undefined): Rights {
  const grants = grantsOf(role, profile);
  return {
    holds: (right) => grants === null || grants.some((grant) => grant.right === right && grant.scope === "all"),
    holdsOwn: (right) => grants === null || grants.some((grant) => grant.right === right),
    profile,
  };
}

/** The signed-in person's rights; while the profile loads, or when it fails, the role's defaults. */
export function useRights(role: string): Rights {
  const { data } = getProfilesMine.useQuery<RightsProfile>({ staleTime: 60_000, retry: false });
  return rightsOf(role, data);
}

/**
 * The signed-in person's rights and whether they are settled (the profile has loaded or failed):
 * pages that request data only with a right wait for this before their first request.
 */
export function useSettledRights(role: string): { rights: Rights; settled: boolean } {
  const query = getProfilesMine.useQuery<RightsProfile>({ staleTime: 60_000, retry: false });
  return { rights: rightsOf(role, query.data), settled: !query.isPending };
}
