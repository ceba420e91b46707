// Afterbuy connections: the groups choice (a chosen group covers its subgroups), the row's summary
// of the chosen groups and the texts of a refused request.

import type { TextKey } from "@/i18n";
import { ApiError } from "@/public";

export interface AfterbuyConnection {
  id: string;
  version: number;
  name: string;
  groups: string[];
}

/** A group as the picker needs it: its id and its parent's. */
export interface GroupLink {
  id: string;
  parent_id: string | null;
}

function parentsOf(groups: readonly GroupLink[]): Map<string, string | null> {
  return new Map(groups.map((group) => [group.id, group.parent_id]));
}

/** The nearest chosen ancestor of a group (not the group itself), or null. */
export function coveringGroup(choice: ReadonlySet<string>, groups: readonly GroupLink[], id: string): string | null {
  const parents = parentsOf(groups);
  const seen = new Set<string>([id]);
  let parent = parents.get(id) ?? null;
  while (parent !== null && !seen.has(parent)) {
    if (choice.has(parent)) return parent;
    seen.add(parent);
    parent = parents.get(parent) ?? null;
  }
  return null;
}

/**
 * The choice after a group's check box is pressed: unticking removes it; ticking adds it and drops its
 * chosen subgroups, which it now covers. `below` is the group with every group under it.
 */
export function toggleGroup(choice: ReadonlySet<string>, id: string, below: ReadonlySet<string>): Set<string> {
  const next = new Set(choice);
  if (next.has(id)) {
    next.delete(id);
    return next;
  }
  for (const covered of below) next.delete(covered);
  next.add(id);
  return next;
}

/** The chosen groups none of whose ancestors is chosen too, in the order given. */
export function topChosen(chosen: readonly string[], groups: readonly GroupLink[]): string[] {
  const choice = new Set(chosen);
  return [...choice].filter((id) => coveringGroup(choice, groups, id) === null);
}

export interface Problem {
  key: TextKey;
  values?: Record<string, string>;
}

const problems: Readonly<Record<string, TextKey>> = {
  afterbuy_refused: "afterbuy.refused",
  afterbuy_unavailable: "afterbuy.unavailable",
  afterbuy_group_taken: "afterbuy.groupTaken",
  name_taken: "afterbuy.nameTaken",
  version_conflict: "afterbuy.stale",
  invalid_request: "afterbuy.invalid",
};

/** The text of a failed request of this page; the detail is the error's message. */
export function afterbuyProblem(error: unknown): Problem {
  if (!(error instanceof ApiError) || !Object.hasOwn(problems, error.code)) return { key: "afterbuy.failed" };
  const key = problems[error.code]!;
  if (key === "afterbuy.refused" || key === "afterbuy.groupTaken") return { key, values: { detail: error.message ?? "" } };
  return { key };
}
