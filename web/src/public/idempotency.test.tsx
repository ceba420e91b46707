import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { randomUuid, useIdempotencyKey, useRenewingKey } from "./idempotency";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => vi.unstubAllGlobals());

describe("useIdempotencyKey", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["the same payload", { a: 1, b: [2] }, { a: 1, b: [2] }, true],
    ["a changed field", { a: 1, b: [2] }, { a: 1, b: [3] }, false],
    ["the same fields in another order (payloads must be built in one order)", { a: 1, b: 2 }, { b: 2, a: 1 }, false],
    ["null twice", null, null, true],
    ["undefined twice", undefined, undefined, true],
    ["undefined, then null", undefined, null, false],
  ])("%s", (_, first, second, same) => {
    const { result } = renderHook(() => useIdempotencyKey());
    const a = result.current(first);
    const b = result.current(second);
    expect(a).toMatch(UUID_V4);
    expect(a === b).toBe(same);
  });

  it("remembers one payload per component, across renders", () => {
    const one = renderHook(() => useIdempotencyKey());
    const two = renderHook(() => useIdempotencyKey());
    const key = one.result.current({ x: 1 });
    one.rerender();
    expect(one.result.current({ x: 1 })).toBe(key);
    expect(two.result.current({ x: 1 })).not.toBe(key);
    one.result.current({ x: 2 });
    expect(one.result.current({ x: 1 })).not.toBe(key);
  });
});

describe("randomUuid", () => {
  it("builds version-4 UUIDs from getRandomValues where randomUUID is missing", () => {
    const getRandomValues = vi.fn(<T extends ArrayBufferView>(array: T) => {
      new Uint8Array(array.buffer).fill(0xff);
      return array;
    });
    vi.stubGlobal("crypto", { getRandomValues });
    expect(randomUuid()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    getRandomValues.mockImplementation(<T extends ArrayBufferView>(array: T) => array);
    expect(randomUuid()).toBe("00000000-0000-4000-8000-000000000000");
  });

  it("uses randomUUID where there is one, and otherwise differs per call", () => {
    expect(randomUuid()).toMatch(UUID_V4);
    vi.stubGlobal("crypto", { getRandomValues: globalThis.crypto.getRandomValues.bind(globalThis.crypto) });
    const keys = new Set(Array.from({ length: 50 }, randomUuid));
    expect(keys.size).toBe(50);
    for (const key of keys) expect(key).toMatch(UUID_V4);
  });
});

describe("useRenewingKey", () => {
  it("keeps the key for the same body, changes it for any other member, and renews it after a success", () => {
    const { result } = renderHook(() => useRenewingKey());
    const note = { create: { kind: "note", title: "Returns", body: "Within 30 days" } };
    const first = result.current.keyFor(note);
    expect(result.current.keyFor(structuredClone(note))).toBe(first);
    // Same title, other text: a distinct note, so a distinct key.
    const other = result.current.keyFor({ create: { kind: "note", title: "Returns", body: "Within 14 days" } });
    expect(other).not.toBe(first);
    // A second note equal to the first one, made after the first succeeded, is created as well.
    result.current.renew();
    expect(result.current.keyFor(note)).not.toBe(first);
  });

  it("gives two uploads of equal name, size and time distinct keys once the first succeeded", () => {
    const { result } = renderHook(() => useRenewingKey());
    const upload = { upload: { filename: "scan.pdf" }, size: 10, lastModified: 1 };
    const first = result.current.keyFor(upload);
    expect(result.current.keyFor(upload)).toBe(first);
    result.current.renew();
    expect(result.current.keyFor(upload)).not.toBe(first);
  });
});
