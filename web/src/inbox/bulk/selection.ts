// The checked tickets of one list: a pure reducer over the loaded rows, and
// the hook that keeps it per list. Picked tickets live in a Map (id → the
// version seen) and rows are found through an index map, so that ranges,
// Ctrl+A and clearing stay linear over thousands of rows.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { matchesCommandShortcut } from "@/ui";

export interface SelectableRow {
  id: string;
  version?: number;
}

export interface PickedTicket {
  id: string;
  version?: number;
}

export interface Selection {
  /** The list the selection belongs to (the JSON text of its parameters). */
  scope: string;
  /** Checked tickets: id → the version seen when it was checked. */
  picked: ReadonlyMap<string, number | undefined>;
  anchor: string | null;
  /** The whole list by its filter, beyond the loaded rows. */
  all: boolean;
  busy: boolean;
}

/** The loaded rows in list order with their positions. */
export interface LoadedRows {
  rows: readonly SelectableRow[];
  index: ReadonlyMap<string, number>;
}

export function loadedRowsOf(rows: readonly SelectableRow[]): LoadedRows {
  const index = new Map<string, number>();
  rows.forEach((row, position) => index.set(row.id, position));
  return { rows, index };
}

const nothing: ReadonlyMap<string, number | undefined> = new Map();

export function emptySelection(scope: string): Selection {
  return { scope, picked: nothing, anchor: null, all: false, busy: false };
}

function everyLoaded(loaded: LoadedRows): Map<string, number | undefined> {
  const map = new Map<string, number | undefined>();
  for (const row of loaded.rows) map.set(row.id, row.version);
  return map;
}

/** What the operations start from: every loaded row while all is set, else the picked ones. */
function baseOf(selection: Selection, loaded: LoadedRows): Map<string, number | undefined> {
  return selection.all ? everyLoaded(loaded) : new Map(selection.picked);
}

/** The rows from one id to the other inclusive, in list order; the row alone when either is not loaded. */
function rangeOf(loaded: LoadedRows, from: string | null | undefined, to: string): SelectableRow[] {
  const end = loaded.index.get(to);
  if (end === undefined) return [];
  const start = from ? loaded.index.get(from) : undefined;
  if (start === undefined) return [loaded.rows[end]!];
  const [low, high] = start <= end ? [start, end] : [end, start];
  return loaded.rows.slice(low, high + 1);
}

function versionOf(loaded: LoadedRows, id: string): number | undefined {
  const position = loaded.index.get(id);
  return position === undefined ? undefined : loaded.rows[position]!.version;
}

/** True when the list has loaded rows and all is set or every loaded row is picked. */
export function isAllLoaded(selection: Selection, loaded: LoadedRows): boolean {
  if (loaded.rows.length === 0) return false;
  if (selection.all) return true;
  if (selection.picked.size < loaded.rows.length) return false;
  for (const row of loaded.rows) if (!selection.picked.has(row.id)) return false;
  return true;
}

/** Some but not every loaded row is picked. */
export function isSomeLoaded(selection: Selection, loaded: LoadedRows): boolean {
  if (selection.all || selection.picked.size === 0) return false;
  return !isAllLoaded(selection, loaded);
}

export function isChecked(selection: Selection, id: string): boolean {
  return selection.all || selection.picked.has(id);
}

/** A plain press of a row's box (with Shift: a range from the anchor, or the open ticket). */
export function toggle(selection: Selection, loaded: LoadedRows, id: string, shift: boolean, openId?: string): Selection {
  const adding = !selection.all && !selection.picked.has(id);
  const base = baseOf(selection, loaded);
  const range = shift ? rangeOf(loaded, selection.anchor ?? openId, id) : rangeOf(loaded, null, id);
  const rows = range.length > 0 ? range : [{ id, version: versionOf(loaded, id) }];
  for (const row of rows) {
    if (adding) base.set(row.id, row.version);
    else base.delete(row.id);
  }
  return { ...selection, picked: base, all: false, anchor: adding ? id : selection.anchor };
}

/** Shift+click on the row itself: the range from the anchor (else the open ticket) to the row is added. */
export function extend(selection: Selection, loaded: LoadedRows, id: string, openId?: string): Selection {
  const start = selection.anchor ?? openId ?? null;
  const base = baseOf(selection, loaded);
  const range = rangeOf(loaded, start, id);
  for (const row of range.length > 0 ? range : [{ id, version: versionOf(loaded, id) }]) base.set(row.id, row.version);
  return { ...selection, picked: base, all: false, anchor: start ?? id };
}

/** Ctrl or Cmd with a press: one row in or out; the first pick also takes the ticket open in the reader. */
export function pick(selection: Selection, loaded: LoadedRows, id: string, openId?: string): Selection {
  const base = baseOf(selection, loaded);
  const adding = !base.has(id);
  if (adding) {
    if (base.size === 0 && openId !== undefined && openId !== id && loaded.index.has(openId)) {
      base.set(openId, versionOf(loaded, openId));
    }
    base.set(id, versionOf(loaded, id));
  } else base.delete(id);
  return { ...selection, picked: base, all: false, anchor: adding ? id : selection.anchor };
}

export function selectLoaded(selection: Selection, loaded: LoadedRows): Selection {
  return { ...selection, picked: everyLoaded(loaded), all: false };
}

export function toggleLoaded(selection: Selection, loaded: LoadedRows): Selection {
  if (isAllLoaded(selection, loaded)) return { ...selection, picked: nothing, all: false };
  return selectLoaded(selection, loaded);
}

export function selectAll(selection: Selection): Selection {
  return { ...selection, all: true };
}

export function clearSelection(selection: Selection): Selection {
  if (selection.picked.size === 0 && !selection.all && selection.anchor === null) return selection;
  return { ...selection, picked: nothing, all: false, anchor: null };
}

/** Picked reduced to the loaded rows; the same object when nothing would change. */
export function prune(selection: Selection, loaded: LoadedRows): Selection {
  let stale = false;
  for (const id of selection.picked.keys()) {
    if (!loaded.index.has(id)) {
      stale = true;
      break;
    }
  }
  if (!stale) return selection;
  const picked = new Map<string, number | undefined>();
  for (const [id, version] of selection.picked) if (loaded.index.has(id)) picked.set(id, version);
  return { ...selection, picked };
}

/** The picked tickets as the bulk request sends them. */
export function pickedTickets(selection: Selection): PickedTicket[] {
  return Array.from(selection.picked, ([id, version]) => (version === undefined ? { id } : { id, version }));
}

// ---------------------------------------------------------------------------
// Keys

/** An element where keys belong to the text being typed or the choice being made. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag === "INPUT") {
    const type = (target as HTMLInputElement).type;
    return type !== "checkbox" && type !== "radio";
  }
  return target.closest('[contenteditable]:not([contenteditable="false"]), [role="textbox"]') !== null;
}

/**
 * Any menu, dialog or alert dialog open in the document. A pop-up kept in the
 * page while closed (hidden, or inside something hidden) does not count.
 */
export function hasOpenPopup(doc: Document = document): boolean {
  for (const popup of doc.querySelectorAll('[role="menu"], [role="dialog"], [role="alertdialog"], dialog[open]')) {
    if (popup.closest("[hidden]") !== null) continue;
    if (popup instanceof HTMLElement && typeof popup.checkVisibility === "function" && !popup.checkVisibility()) continue;
    return true;
  }
  return false;
}

/** The key press is not the list's: already handled, typed into a field, or a pop-up is open. */
export function isIgnoredKey(event: Pick<KeyboardEvent, "defaultPrevented" | "target">, doc: Document = document): boolean {
  return event.defaultPrevented || isEditableTarget(event.target) || hasOpenPopup(doc);
}

/** Ctrl+A (Cmd+A on Apple platforms), without Alt or Shift. */
export function isSelectAllKey(event: KeyboardEvent, platform?: string): boolean {
  const key = event.key.toLowerCase();
  const a = key === "a" || (event.code === "KeyA" && !/^[a-z]$/.test(key));
  return matchesCommandShortcut({ ...partsOf(event), repeat: false, code: a ? "KeyA" : "" }, "KeyA", platform);
}

function partsOf(event: KeyboardEvent) {
  return { code: event.code, ctrlKey: event.ctrlKey, metaKey: event.metaKey, altKey: event.altKey, shiftKey: event.shiftKey, repeat: event.repeat };
}

// ---------------------------------------------------------------------------
// The hook

export interface TicketSelection {
  selection: Selection;
  allLoaded: boolean;
  someLoaded: boolean;
  count: number;
  toggle: (id: string, shift: boolean, openId?: string) => void;
  extend: (id: string, openId?: string) => void;
  pick: (id: string, openId?: string) => void;
  toggleLoaded: () => void;
  selectLoaded: () => void;
  selectAll: () => void;
  clear: () => void;
  /** Clears the selection only while it still belongs to that list. */
  clearFor: (scope: string) => void;
  setBusy: (busy: boolean) => void;
}

/**
 * The selection of one list. A different scope starts empty; with prune set
 * (the rows are not a stale placeholder) picked tickets that left the loaded
 * rows leave the selection. Escape and Ctrl+A act on the window unless a
 * request runs or the key is not the list's.
 */
export function useTicketSelection(rows: readonly SelectableRow[], scope: string, prune_: boolean): TicketSelection {
  const loaded = useMemo(() => loadedRowsOf(rows), [rows]);
  const [stored, setStored] = useState<Selection>(() => emptySelection(scope));
  let current = stored.scope === scope ? stored : emptySelection(scope);
  // Rows that left the list leave the selection, but only when that changes something.
  if (prune_ && stored.scope === scope) {
    const pruned = prune(current, loaded);
    if (pruned !== current) {
      current = pruned;
      setStored(pruned);
    }
  }
  const latest = useRef({ loaded, scope });
  useEffect(() => {
    latest.current = { loaded, scope };
  });

  const update = useCallback((change: (selection: Selection, rows: LoadedRows) => Selection) => {
    setStored((previous) => {
      const { loaded: rowsNow, scope: scopeNow } = latest.current;
      const base = previous.scope === scopeNow ? previous : emptySelection(scopeNow);
      return change(base, rowsNow);
    });
  }, []);

  const busy = current.busy;
  const hasRows = rows.length > 0;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (busy || isIgnoredKey(event)) return;
      if (event.key === "Escape") {
        update((selection) => clearSelection(selection));
        return;
      }
      if (hasRows && isSelectAllKey(event)) {
        event.preventDefault();
        update((selection, rowsNow) => selectLoaded(selection, rowsNow));
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [busy, hasRows, update]);

  const allLoaded = useMemo(() => isAllLoaded(current, loaded), [current, loaded]);
  const someLoaded = !allLoaded && !current.all && current.picked.size > 0;

  return useMemo(
    () => ({
      selection: current,
      allLoaded,
      someLoaded,
      count: current.picked.size,
      toggle: (id: string, shift: boolean, openId?: string) => update((s, r) => toggle(s, r, id, shift, openId)),
      extend: (id: string, openId?: string) => update((s, r) => extend(s, r, id, openId)),
      pick: (id: string, openId?: string) => update((s, r) => pick(s, r, id, openId)),
      toggleLoaded: () => update((s, r) => toggleLoaded(s, r)),
      selectLoaded: () => update((s, r) => selectLoaded(s, r)),
      selectAll: () => update((s) => selectAll(s)),
      clear: () => update((s) => clearSelection(s)),
      clearFor: (scopeOfRequest: string) => update((s) => (s.scope === scopeOfRequest ? clearSelection(s) : s)),
      setBusy: (value: boolean) => update((s) => (s.busy === value ? s : { ...s, busy: value })),
    }),
    [current, allLoaded, someLoaded, update],
  );
}
