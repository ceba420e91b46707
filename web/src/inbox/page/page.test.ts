import { act, renderHook } from "@testing-library/react";
import { dividerKey } from "./divider";
import { neighbourTicket, nextTicket } from "./neighbours";
import { listHeightLimit, navigationLimit, navigationWidth, readStoredSize, useStoredSize } from "./stored-size";

const { key, initial, min, max } = navigationWidth;

describe("stored pane sizes", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["1000", 360],
    ["100", 192],
    ["300", 300],
    ["0", 240],
    ["-5", 240],
    ["wide", 240],
    [null, 240],
  ])("a stored %j is read as %s", (stored, size) => {
    if (stored !== null) localStorage.setItem(key, stored);
    expect(readStoredSize(key, initial, min, max)).toBe(size);
  });

  it("writes the clamped size back 150 ms after the last change", () => {
    localStorage.setItem(key, "1000");
    const { result } = renderHook(() => useStoredSize(key, initial, min, max));
    expect(result.current[0]).toBe(360);
    act(() => vi.advanceTimersByTime(150));
    expect(localStorage.getItem(key)).toBe("360");
    act(() => result.current[1](250));
    act(() => vi.advanceTimersByTime(100));
    act(() => result.current[1](260));
    act(() => vi.advanceTimersByTime(149));
    expect(localStorage.getItem(key)).toBe("360");
    act(() => vi.advanceTimersByTime(1));
    expect(localStorage.getItem(key)).toBe("260");
  });

  it("gives the initial size when storage fails", () => {
    const spy = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStoredSize(key, initial, min, max)).toBe(240);
    spy.mockRestore();
  });

  it.each([
    [1280, 332],
    [600, 192],
    [2000, 360],
  ])("a window %s px wide limits the navigation to %s px", (width, limit) => {
    expect(navigationLimit(width)).toBe(limit);
  });

  it.each([
    [800, 480],
    [200, 160],
    [3000, 1200],
  ])("a window %s px high limits the list to %s px", (height, limit) => {
    expect(listHeightLimit(height)).toBe(limit);
  });
});

describe("divider keys", () => {
  const vertical = { value: 240, initial: 240, min: 192, max: 332, orientation: "vertical" as const };
  const horizontal = { value: 320, initial: 320, min: 160, max: 480, orientation: "horizontal" as const };
  it.each([
    ["ArrowRight", false, vertical, 256],
    ["ArrowRight", true, vertical, 288],
    ["ArrowLeft", false, vertical, 224],
    ["ArrowLeft", true, { ...vertical, value: 200 }, 192],
    ["Home", false, vertical, 192],
    ["End", false, vertical, 332],
    ["0", false, { ...vertical, value: 300 }, 240],
    ["ArrowDown", false, horizontal, 336],
    ["ArrowUp", true, horizontal, 272],
    ["ArrowDown", false, { ...horizontal, inverted: true }, 304],
    ["ArrowUp", false, vertical, null],
    ["ArrowRight", false, horizontal, null],
    ["a", false, vertical, null],
  ] as const)("%s (shift %s)", (keyName, shift, divider, expected) => {
    expect(dividerKey(keyName, shift, divider)).toBe(expected);
  });
});

describe("neighbours of the open ticket", () => {
  const rows = [{ id: "a" }, { id: "b" }, { id: "c" }];
  it.each([
    ["a", "b", "b"],
    ["b", "c", "c"],
    ["c", undefined, "b"],
    ["x", undefined, undefined],
  ])("of %s: next %s, after removal %s", (id, next, neighbour) => {
    expect(nextTicket(rows, id)).toBe(next);
    expect(neighbourTicket(rows, id)).toBe(neighbour);
  });
  it("none when the open ticket was the only row", () => {
    expect(neighbourTicket([{ id: "a" }], "a")).toBeUndefined();
  });
});
