// The view the inbox shows now, its extra conditions, and opening another one.

import { useCallback, useEffect, useMemo, useRef } from "react";
import { listMode, openedView, useViews, viewFilters, type SavedView } from "../data/views";
import type { InboxState } from "../state";

export interface CurrentView {
  /** The view named by the state's filter, else the built-in view of the state's list. */
  view: SavedView | undefined;
  /** The view's conditions beyond the list state (search filters of its own). */
  conditions: Record<string, unknown> | undefined;
  /**
   * True while the state names a view whose record is still loading: the list must not load, count
   * or select without that view's conditions.
   */
  waiting: boolean;
  /** Opens a view: its own list state, its id as the filter, the groups its policy gives; search and ticket go. */
  open: (view: SavedView) => void;
}

export function useCurrentView(state: InboxState, onChange: (state: InboxState) => void): CurrentView {
  const views = useViews();
  const named = state.filter ? views.byId.get(state.filter) : undefined;
  const mode = listMode(state);
  const view = named ?? views.list.find((entry) => entry.builtin === mode);
  const waiting = state.filter !== undefined && named === undefined && views.isPending;
  const conditions = useMemo(() => (view ? viewFilters(view) : undefined), [view]);
  const latest = useRef({ state, onChange, view });
  useEffect(() => {
    latest.current = { state, onChange, view };
  }, [state, onChange, view]);
  const open = useCallback((next: SavedView) => {
    const now = latest.current;
    now.onChange(openedView(next, now.view, now.state) as InboxState);
  }, []);
  return { view, conditions, waiting, open };
}
