// The company's ticket groups.

import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { getTicketGroups } from "@/public";

export const groupColors = [
  "red", "orange", "amber", "brown", "lime", "green", "cyan", "teal", "blue", "navy", "violet", "purple", "pink",
  "magenta", "gray",
] as const;

export type GroupColor = (typeof groupColors)[number];

export interface TicketGroup {
  id: string;
  parent_id: string | null;
  position: number;
  name: string;
  color: GroupColor | null;
}

export interface GroupNode {
  group: TicketGroup;
  children: GroupNode[];
}

export interface FlatGroup {
  group: TicketGroup;
  depth: number;
}

interface GroupsAnswer {
  groups?: readonly TicketGroup[];
}

/**
 * The groups as a tree: the children of each parent by position, then by name
 * in the language's collation. Only groups reachable from the top level are in it.
 */
export function groupTree(groups: readonly TicketGroup[], language: string): GroupNode[] {
  const collator = new Intl.Collator(language);
  const children = new Map<string | null, TicketGroup[]>();
  for (const group of groups) {
    const list = children.get(group.parent_id) ?? [];
    list.push(group);
    children.set(group.parent_id, list);
  }
  const seen = new Set<string>();
  const build = (parent: string | null): GroupNode[] =>
    [...(children.get(parent) ?? [])]
      .sort((a, b) => a.position - b.position || collator.compare(a.name, b.name))
      .filter((group) => !seen.has(group.id) && seen.add(group.id))
      .map((group) => ({ group, children: build(group.id) }));
  return build(null);
}

/** The tree in pre-order, each group with its depth (0 at the top). */
export function flattenGroups(tree: readonly GroupNode[]): FlatGroup[] {
  const out: FlatGroup[] = [];
  const walk = (nodes: readonly GroupNode[], depth: number) => {
    for (const node of nodes) {
      out.push({ group: node.group, depth });
      walk(node.children, depth + 1);
    }
  };
  walk(tree, 0);
  return out;
}

/** The id and every id below it in the tree (just the id when it is not in the tree). */
export function groupWithDescendants(tree: readonly GroupNode[], id: string): Set<string> {
  const result = new Set<string>([id]);
  const find = (nodes: readonly GroupNode[]): GroupNode | undefined => {
    for (const node of nodes) {
      if (node.group.id === id) return node;
      const below = find(node.children);
      if (below) return below;
    }
    return undefined;
  };
  const add = (node: GroupNode) => {
    for (const child of node.children) {
      result.add(child.group.id);
      add(child);
    }
  };
  const node = find(tree);
  if (node) add(node);
  return result;
}

const noGroups: readonly TicketGroup[] = [];

/** GET /ticket-groups (cached 60 s): tree, pre-order list with depths, names by id. */
export function useGroups() {
  const { i18n } = useTranslation();
  const language = i18n.language;
  const query = getTicketGroups.useQuery<GroupsAnswer>({ staleTime: 60_000 });
  const data = query.data;
  return useMemo(() => {
    const list = Array.isArray(data?.groups) ? data.groups : noGroups;
    const tree = groupTree(list, language);
    return {
      tree,
      flat: flattenGroups(tree),
      names: new Map(list.map((group) => [group.id, group.name])),
      isPending: query.isPending,
    };
  }, [data, language, query.isPending]);
}
