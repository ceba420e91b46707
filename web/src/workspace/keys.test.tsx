import { renderHook } from "@testing-library/react";
import { useRenewingKey } from "./keys";

describe("workspace idempotency keys", () => {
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
