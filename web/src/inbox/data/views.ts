// The saved views (ticket lists) that the filters settings page sets up.

import { useMemo } from "react";
import type { TFunction } from "i18next";
import { getTicketFilters } from "@/public";

export type BuiltinView = "mine" | "unassigned" | "all" | "overdue" | "done" | "sent" | "newsletters" | "trash";

export type GroupPolicy = "keep" | "always" | "if_different";

export interface SavedView {
  id: string;
  parent_id: string | null;
  position: number;
  /** A built-in list comes without a name of its own: empty, or null. */
  name: string | null;
  builtin: BuiltinView | null;
  icon: string | null;
  conditions: Record<string, unknown>;
  group_ids: readonly string[];
  group_policy: GroupPolicy;
  roles?: readonly string[];
  team_ids?: readonly string[];
  counted: boolean;
  highlight_unread: boolean;
}

export interface ViewNode {
  view: SavedView;
  children: ViewNode[];
}

interface FiltersAnswer {
  filters?: readonly SavedView[];
}

const builtinNames: Record<BuiltinView, string> = {
  mine: "inbox.view.mine",
  unassigned: "inbox.view.unassigned",
  all: "inbox.view.all",
  overdue: "inbox.overdue",
  done: "inbox.done",
  sent: "inbox.sent",
  newsletters: "inbox.newsletters",
  trash: "inbox.trash",
};

/** The view's own name; for a built-in view without one, the built-in list's name; else empty. */
export function viewName(view: Pick<SavedView, "name" | "builtin">, t: TFunction): string {
  if (view.name) return view.name;
  const key = view.builtin ? builtinNames[view.builtin] : undefined;
  return key ? t(key) : "";
}

/**
 * The views as a tree: children sorted by position (a stable sort, so equal
 * positions keep the server's order). Views whose parent is missing are not
 * reachable from the top level and are left out of the tree.
 */
export function viewTree(views: readonly SavedView[]): ViewNode[] {
  const children = new Map<string | null, SavedView[]>();
  for (const view of views) {
    const list = children.get(view.parent_id) ?? [];
    list.push(view);
    children.set(view.parent_id, list);
  }
  const seen = new Set<string>();
  const build = (parent: string | null): ViewNode[] =>
    [...(children.get(parent) ?? [])]
      .sort((a, b) => a.position - b.position)
      .filter((view) => !seen.has(view.id) && seen.add(view.id))
      .map((view) => ({ view, children: build(view.id) }));
  return build(null);
}

const noViews: readonly SavedView[] = [];

/** GET /ticket-filters (cached 60 s): the views as a tree, by id and as the server's list. */
export function useViews() {
  const query = getTicketFilters.useQuery<FiltersAnswer>({ staleTime: 60_000 });
  const data = query.data;
  return useMemo(() => {
    const list = Array.isArray(data?.filters) ? data.filters : noViews;
    return {
      tree: viewTree(list),
      byId: new Map(list.map((view) => [view.id, view])),
      list,
      isPending: query.isPending,
    };
  }, [data, query.isPending]);
}

/** The list state a view stands for. */
export interface ViewState {
  view: "mine" | "unassigned" | "all";
  status?: string;
  done?: true;
  trash?: true;
  newsletters?: true;
  sent?: true;
}

const listViews = ["mine", "unassigned", "all"] as const;

export function stateOfView(view: Pick<SavedView, "conditions">): ViewState {
  const c = view.conditions ?? {};
  const named = (listViews as readonly unknown[]).includes(c.view) ? (c.view as ViewState["view"]) : "all";
  const state: ViewState = { view: named };
  if (typeof c.status === "string" && c.status !== "") state.status = c.status;
  else if (c.stage == null && c.status == null && !c.trash && !c.newsletters && !c.sent) state.status = "any";
  if (c.stage === "done") state.done = true;
  if (c.trash) state.trash = true;
  if (c.newsletters) state.newsletters = true;
  if (c.sent) state.sent = true;
  return state;
}

const listKeys: ReadonlySet<string> = new Set(["view", "stage", "status", "trash", "newsletters", "sent"]);

/** The view's conditions other than those of the list state, without null values. */
export function viewFilters(view: Pick<SavedView, "conditions">): Record<string, unknown> {
  const filters: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(view.conditions ?? {})) {
    if (!listKeys.has(name) && value !== null && value !== undefined) filters[name] = value;
  }
  return filters;
}

/** The list a state shows: one of the special lists, else its view. */
export function listMode(state: { view: string; trash?: boolean; newsletters?: boolean; sent?: boolean; done?: boolean }): string {
  if (state.trash) return "trash";
  if (state.newsletters) return "newsletters";
  if (state.sent) return "sent";
  if (state.done) return "done";
  return state.view;
}

function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((id) => right.has(id));
}

/** The groups selection after opening a view, by its group policy. */
export function groupsForView(view: SavedView, previous: SavedView | undefined, current: string | undefined): string | undefined {
  const own = view.group_ids.length > 0 ? view.group_ids.join(",") : undefined;
  if (view.group_policy === "keep") return current;
  if (view.group_policy === "always") return own;
  return previous && sameSet(previous.group_ids, view.group_ids) ? current : own;
}

/** The list state after opening a view; its search filters and open ticket are gone. */
export interface OpenedView extends ViewState {
  filter: string;
  group?: "none";
  groups?: string;
}

/**
 * Opening a view: its own list state, its id as the filter, and the groups
 * selection its group policy gives ("none" stays the tickets without a group).
 */
export function openedView(view: SavedView, previous: SavedView | undefined, selection: { group?: string; groups?: string }): OpenedView {
  const current = selection.group === "none" ? "none" : selection.groups;
  const next: OpenedView = { ...stateOfView(view), filter: view.id };
  const groups = groupsForView(view, previous, current);
  if (groups === "none") next.group = "none";
  else if (groups) next.groups = groups;
  return next;
}
