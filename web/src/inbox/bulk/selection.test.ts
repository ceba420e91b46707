import { act, renderHook } from "@testing-library/react";
import {
  emptySelection,
  extend,
  isAllLoaded,
  isIgnoredKey,
  loadedRowsOf,
  pick,
  prune,
  toggle,
  toggleLoaded,
  useTicketSelection,
  type Selection,
} from "./selection";

const rows = ["a", "b", "c", "d", "e"].map((id, index) => ({ id, version: index + 1 }));
const loaded = loadedRowsOf(rows);

function picked(ids: string[], more: Partial<Selection> = {}): Selection {
  return { ...emptySelection("list"), picked: new Map(ids.map((id) => [id, loaded.rows[loaded.index.get(id) ?? 0]!.version])), ...more };
}

const ids = (selection: Selection) => [...selection.picked.keys()].sort();

describe("selection reducer", () => {
  it.each([
    ["a plain press adds the row and anchors it", picked([]), (s: Selection) => toggle(s, loaded, "c", false), ["c"], "c"],
    ["Shift with an anchor adds the range", picked(["b"], { anchor: "b" }), (s: Selection) => toggle(s, loaded, "d", true), ["b", "c", "d"], "d"],
    ["Shift without an anchor ranges from the open ticket", picked([]), (s: Selection) => toggle(s, loaded, "c", true, "e"), ["c", "d", "e"], "c"],
    ["Shift without anchor or open ticket takes the row alone", picked([]), (s: Selection) => toggle(s, loaded, "c", true), ["c"], "c"],
    ["Shift on a picked row removes the range and keeps the anchor", picked(["a", "b", "c", "d"], { anchor: "a" }), (s: Selection) => toggle(s, loaded, "c", true), ["d"], "a"],
    ["a press while all is set removes the row from every loaded one", picked([], { all: true }), (s: Selection) => toggle(s, loaded, "b", false), ["a", "c", "d", "e"], null],
    ["Shift+click on the row extends from the anchor", picked(["e"], { anchor: "e" }), (s: Selection) => extend(s, loaded, "c"), ["c", "d", "e"], "e"],
    ["Shift+click without anchor extends from the open ticket", picked([]), (s: Selection) => extend(s, loaded, "b", "d"), ["b", "c", "d"], "d"],
    ["Shift+click without any start takes the row and anchors it", picked([]), (s: Selection) => extend(s, loaded, "b"), ["b"], "b"],
    ["Ctrl with a ticket open and nothing picked takes both", picked([]), (s: Selection) => pick(s, loaded, "b", "d"), ["b", "d"], "b"],
    ["Ctrl with something picked takes only the row", picked(["a"]), (s: Selection) => pick(s, loaded, "b", "d"), ["a", "b"], "b"],
    ["Ctrl on a picked row removes it", picked(["a", "b"], { anchor: "a" }), (s: Selection) => pick(s, loaded, "b", "d"), ["a"], "a"],
  ])("%s", (_, start, run, expected, anchor) => {
    const next = run(start);
    expect(ids(next)).toEqual(expected);
    expect(next.anchor).toBe(anchor);
    expect(next.all).toBe(false);
  });

  it("keeps the version seen for each picked ticket", () => {
    expect([...toggle(picked([]), loaded, "c", false).picked]).toEqual([["c", 3]]);
  });

  it("toggles every loaded row in and out, and counts all as every loaded row", () => {
    const all = toggleLoaded(picked(["a"]), loaded);
    expect(isAllLoaded(all, loaded)).toBe(true);
    expect(ids(toggleLoaded(all, loaded))).toEqual([]);
    expect(isAllLoaded(picked([], { all: true }), loaded)).toBe(true);
    expect(isAllLoaded(picked([], { all: true }), loadedRowsOf([]))).toBe(false);
  });

  it("prunes rows that left the list, and returns the same object when none did", () => {
    const start = picked(["a", "c"]);
    expect(prune(start, loaded)).toBe(start);
    expect(ids(prune(start, loadedRowsOf(rows.filter((row) => row.id !== "c"))))).toEqual(["a"]);
  });
});

describe("the selection hook", () => {
  it("prunes only when the rows are not a stale placeholder, and starts empty for another scope", () => {
    const { result, rerender } = renderHook(({ list, scope, fresh }) => useTicketSelection(list, scope, fresh), {
      initialProps: { list: rows, scope: "one", fresh: true },
    });
    act(() => result.current.selectLoaded());
    expect(result.current.count).toBe(5);
    rerender({ list: rows.slice(0, 2), scope: "one", fresh: false });
    expect(result.current.count).toBe(5);
    rerender({ list: rows.slice(0, 2), scope: "one", fresh: true });
    expect(result.current.count).toBe(2);
    rerender({ list: rows, scope: "two", fresh: true });
    expect(result.current.count).toBe(0);
  });

  it("picks every loaded row on Ctrl+A and clears on Escape, but not while a field has the keys", () => {
    const { result } = renderHook(() => useTicketSelection(rows, "one", true));
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "a", code: "KeyA", ctrlKey: true, cancelable: true })));
    expect(result.current.count).toBe(5);
    const field = document.body.appendChild(document.createElement("input"));
    act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(result.current.count).toBe(5);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(result.current.count).toBe(0);
    field.remove();
  });
});

describe("keys the list leaves alone", () => {
  function target(html: string): Element {
    const host = document.createElement("div");
    host.innerHTML = html;
    document.body.append(host);
    return host.querySelector("[data-target]") ?? host.firstElementChild!;
  }
  afterEach(() => document.body.replaceChildren());

  it.each([
    ["a text box", '<input data-target type="text">', true],
    ["a search field", '<input data-target type="search">', true],
    ["a text area", "<textarea data-target></textarea>", true],
    ["a select", "<select data-target></select>", true],
    ["an editable element", '<div contenteditable="true"><span data-target>x</span></div>', true],
    ["a role textbox", '<div role="textbox" data-target></div>', true],
    ["a check box", '<input data-target type="checkbox">', false],
    ["a radio button", '<input data-target type="radio">', false],
    ["a button", "<button data-target></button>", false],
  ])("in %s: ignored %s", (_, html, ignored) => {
    expect(isIgnoredKey({ defaultPrevented: false, target: target(html) })).toBe(ignored);
  });

  it.each([
    ["a menu", '<div role="menu"></div>'],
    ["a dialog", '<div role="dialog"></div>'],
    ["an alert dialog", '<div role="alertdialog"></div>'],
  ])("while %s is open", (_, html) => {
    const button = target("<button data-target></button>");
    target(html);
    expect(isIgnoredKey({ defaultPrevented: false, target: button })).toBe(true);
  });

  it.each([
    ["a hidden dialog", '<div role="dialog" hidden></div>'],
    ["a menu inside a hidden element", '<div hidden><div role="menu"></div></div>'],
    ["a closed dialog element", "<dialog></dialog>"],
  ])("not while only %s is in the page", (_, html) => {
    const button = target("<button data-target></button>");
    target(html);
    expect(isIgnoredKey({ defaultPrevented: false, target: button })).toBe(false);
  });

  it("once another handler took the key", () => {
    expect(isIgnoredKey({ defaultPrevented: true, target: document.body })).toBe(true);
  });
});
