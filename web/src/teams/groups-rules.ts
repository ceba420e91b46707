// The move targets of a group: the top level and every group except itself and those below it.

import { groupWithDescendants, type TicketGroup } from "@/inbox";
import type { GroupNode } from "@/inbox/data/groups";

export interface FlatEntry {
  group: TicketGroup;
  depth: number;
}

/** The groups a group may move into, in tree order (itself and its descendants left out). */
export function moveTargets(tree: readonly GroupNode[], flat: readonly FlatEntry[], id: string): FlatEntry[] {
  const excluded = groupWithDescendants(tree, id);
  return flat.filter((entry) => !excluded.has(entry.group.id));
}
