import { ApiError } from "@/public";
import { ShellError } from "@/desktop";
import { initTexts } from "@/i18n";
import { checkLocalSchema } from "./local-schema";
import { clearDraftsAndHandoff, handoffKey, installBeforeUpdateHook, restoreUpdateHandoff, saveUpdateHandoff } from "./handoff";
import { addRecentSearch, clearRecentSearches, readRecentSearches } from "./recent-searches";
import { maxTimerDelay, requestToast, retryDelay, shouldRetry } from "./query-client";
import { saveBlob } from "./save-blob";
import { markSignedOut, takeSignedOutMark } from "./session";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
});

describe("checkLocalSchema", () => {
  it.each([
    { stored: null, resets: false, after: "1" },
    { stored: "0", resets: false, after: "1" },
    { stored: "1", resets: false, after: "1" },
    { stored: "2", resets: true, after: "1" },
    { stored: "17", resets: true, after: "1" },
    { stored: "junk", resets: false, after: "1" },
  ])("stored $stored: reset $resets, then $after", ({ stored, resets, after }) => {
    if (stored !== null) localStorage.setItem("corvane.local-schema", stored);
    const reset = vi.fn();
    checkLocalSchema(reset);
    expect(reset).toHaveBeenCalledTimes(resets ? 1 : 0);
    expect(localStorage.getItem("corvane.local-schema")).toBe(after);
  });

  it("writes nothing when the layout is current", () => {
    localStorage.setItem("corvane.local-schema", "1");
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    checkLocalSchema(() => {});
    expect(setItem).not.toHaveBeenCalled();
  });

  it("ignores a storage that refuses access", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const reset = vi.fn();
    expect(() => checkLocalSchema(reset)).not.toThrow();
    expect(reset).not.toHaveBeenCalled();
  });

  it("clears the recent searches when used with them after a downgrade", () => {
    localStorage.setItem("corvane.local-schema", "2");
    localStorage.setItem("corvane.search.recent.u1", '["a b"]');
    localStorage.setItem("corvane.search.recent", '["old"]');
    localStorage.setItem("corvane.search.recently", "kept");
    checkLocalSchema(clearRecentSearches);
    expect(localStorage.getItem("corvane.search.recent.u1")).toBeNull();
    expect(localStorage.getItem("corvane.search.recent")).toBeNull();
    expect(localStorage.getItem("corvane.search.recently")).toBe("kept");
  });
});

describe("update hand-off", () => {
  const now = 1_750_000_000_000;

  function store(handoff: unknown): void {
    localStorage.setItem(handoffKey, typeof handoff === "string" ? handoff : JSON.stringify(handoff));
  }

  it.each([
    { name: "age below the limit", age: 599_999, path: "/x?ticket=5", current: "/", address: "/x?ticket=5", drafts: true },
    { name: "age exactly at the limit", age: 600_000, path: "/x", current: "/", address: "/x", drafts: true },
    { name: "age above the limit", age: 600_001, path: "/x", current: "/", address: "/", drafts: false },
    { name: "two leading slashes", age: 1_000, path: "//x", current: "/", address: "/", drafts: true },
    { name: "slash and backslash", age: 1_000, path: "/\\x", current: "/", address: "/", drafts: true },
    { name: "no leading slash", age: 1_000, path: "x", current: "/", address: "/", drafts: true },
    { name: "control character", age: 1_000, path: "/\t/x", current: "/", address: "/", drafts: true },
    { name: "another current page keeps its path", age: 1_000, path: "/x", current: "/contacts", address: "/contacts", drafts: true },
  ])("$name", ({ age, path, current, address, drafts }) => {
    window.history.replaceState(null, "", current);
    store({ at: now - age, path, drafts: { "corvane.draft.t1": "Hello", "corvane.draft.t2": "<p>x</p>", other: "no" } });
    restoreUpdateHandoff(now);
    expect(window.location.pathname + window.location.search).toBe(address);
    expect(sessionStorage.getItem("corvane.draft.t1")).toBe(drafts ? "Hello" : null);
    expect(sessionStorage.getItem("corvane.draft.t2")).toBe(drafts ? "<p>x</p>" : null);
    expect(sessionStorage.getItem("other")).toBeNull();
    expect(localStorage.getItem(handoffKey)).toBeNull();
  });

  it.each([
    ["not JSON", "{"],
    ["null", "null"],
    ["no time", { path: "/x", drafts: {} }],
    ["time as text", { at: String(now), path: "/x", drafts: {} }],
    ["path not a text", { at: now, path: 5, drafts: { "corvane.draft.a": "kept" } }],
    ["drafts not an object", { at: now, path: "/x", drafts: "corvane.draft.a" }],
  ])("a damaged hand-off (%s) is removed and never throws", (_name, stored) => {
    store(stored);
    expect(() => restoreUpdateHandoff(now)).not.toThrow();
    expect(localStorage.getItem(handoffKey)).toBeNull();
  });

  it("takes only text drafts under the draft prefix", () => {
    store({ at: now, path: "/", drafts: { "corvane.draft.a": "A", "corvane.draft.b": 5, "corvane.locale": "de" } });
    restoreUpdateHandoff(now);
    expect(sessionStorage.getItem("corvane.draft.a")).toBe("A");
    expect(sessionStorage.getItem("corvane.draft.b")).toBeNull();
    expect(sessionStorage.getItem("corvane.locale")).toBeNull();
  });

  it("never stops the start when the history refuses the address", () => {
    vi.spyOn(window.history, "replaceState").mockImplementation(() => {
      throw new DOMException("refused", "SecurityError");
    });
    store({ at: now, path: "/x", drafts: { "corvane.draft.a": "A" } });
    expect(() => restoreUpdateHandoff(now)).not.toThrow();
    expect(sessionStorage.getItem("corvane.draft.a")).toBe("A");
  });

  it("saves path, query and unsent drafts through the installed hook", () => {
    vi.spyOn(Date, "now").mockReturnValue(now);
    window.history.replaceState(null, "", "/contacts?q=anna");
    sessionStorage.setItem("corvane.draft.t9", "Dear Anna");
    sessionStorage.setItem("corvane.signed-out", "1");
    installBeforeUpdateHook();
    globalThis.__corvaneBeforeUpdate?.();
    expect(JSON.parse(localStorage.getItem(handoffKey)!)).toEqual({
      at: now,
      path: "/contacts?q=anna",
      drafts: { "corvane.draft.t9": "Dear Anna" },
    });
  });

  it("round-trips: saved on one page, restored on the next load at /", () => {
    window.history.replaceState(null, "", "/?ticket=42&view=mine");
    sessionStorage.setItem("corvane.draft.42", "unsent");
    saveUpdateHandoff();
    sessionStorage.clear();
    window.history.replaceState(null, "", "/");
    restoreUpdateHandoff();
    expect(window.location.search).toBe("?ticket=42&view=mine");
    expect(sessionStorage.getItem("corvane.draft.42")).toBe("unsent");
  });

  it("sign-out clearing forgets every draft and the pending hand-off", () => {
    sessionStorage.setItem("corvane.draft.1", "a");
    sessionStorage.setItem("corvane.draft.2", "b");
    sessionStorage.setItem("corvane.signed-out", "1");
    store({ at: now, path: "/", drafts: {} });
    clearDraftsAndHandoff();
    expect(sessionStorage.getItem("corvane.draft.1")).toBeNull();
    expect(sessionStorage.getItem("corvane.draft.2")).toBeNull();
    expect(sessionStorage.getItem("corvane.signed-out")).toBe("1");
    expect(localStorage.getItem(handoffKey)).toBeNull();
  });
});

describe("recent searches", () => {
  it("keeps eight, newest first, moving a repeated one to the front", () => {
    for (let n = 1; n <= 9; n += 1) addRecentSearch(`term ${n}`, "u1");
    expect(readRecentSearches("u1")).toEqual(["term 9", "term 8", "term 7", "term 6", "term 5", "term 4", "term 3", "term 2"]);
    addRecentSearch("  term 5 ", "u1");
    expect(readRecentSearches("u1").slice(0, 2)).toEqual(["term 5", "term 9"]);
  });

  it.each([["a"], [" "], ["x".repeat(2049)], ["a\0b"]])("does not keep %j", (text) => {
    addRecentSearch(text, "u1");
    expect(readRecentSearches("u1")).toEqual([]);
  });

  it("is kept per person under an encoded key, and reading drops the old shared key and non-texts", () => {
    addRecentSearch("refund", "a/b");
    expect(localStorage.getItem("corvane.search.recent.a%2Fb")).toBe('["refund"]');
    localStorage.setItem("corvane.search.recent", '["shared"]');
    localStorage.setItem("corvane.search.recent.u2", '["ok", 5, null, "fine"]');
    expect(readRecentSearches("u2")).toEqual(["ok", "fine"]);
    expect(localStorage.getItem("corvane.search.recent")).toBeNull();
    localStorage.setItem("corvane.search.recent.u3", "{broken");
    expect(readRecentSearches("u3")).toEqual([]);
  });
});

describe("signed-out mark", () => {
  it("is taken once", () => {
    expect(takeSignedOutMark()).toBe(false);
    markSignedOut();
    expect(sessionStorage.getItem("corvane.signed-out")).toBe("1");
    expect(takeSignedOutMark()).toBe(true);
    expect(takeSignedOutMark()).toBe(false);
  });

  it("answers false when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("no storage");
    });
    expect(takeSignedOutMark()).toBe(false);
  });
});

describe("requestToast", () => {
  beforeAll(() => initTexts("en"));

  const server = (status: number, code = "unknown", retryAfter?: number) => new ApiError(status, code, "x", retryAfter);

  it.each([
    { name: "network type error", failure: new TypeError("Failed to fetch"), toast: { kind: "error", id: "request:network", text: "Could not reach the server. Check your connection and try again." } },
    { name: "shell error", failure: new ShellError("network"), toast: undefined },
    { name: "any other error", failure: new Error("boom"), toast: undefined },
    { name: "ticket in trash", failure: server(409, "ticket_in_trash"), toast: { kind: "error", id: "request:ticket-in-trash", text: "This ticket is in the trash. Restore it to make changes." } },
    { name: "403", failure: server(403), toast: { kind: "error", id: "request:forbidden", text: "You don’t have permission to perform this action." } },
    { name: "412", failure: server(412), toast: { kind: "error", id: "request:conflict", text: "The data changed. Refresh and try again." } },
    { name: "version conflict", failure: server(409, "version_conflict"), toast: { kind: "error", id: "request:conflict", text: "The data changed. Refresh and try again." } },
    { name: "503 with Retry-After", failure: server(503, "unknown", 12), toast: { kind: "warning", id: "request:server-busy", text: "The server is busy. We’ll retry in 12 sec." } },
    { name: "503 without Retry-After", failure: server(503), toast: { kind: "error", id: "request:server-error", text: "The server is temporarily unavailable. Please try again." } },
    { name: "500", failure: server(500), toast: { kind: "error", id: "request:server-error", text: "The server is temporarily unavailable. Please try again." } },
    { name: "404", failure: server(404), toast: undefined },
    { name: "429", failure: server(429, "rate_limited", 5), toast: undefined },
    { name: "401", failure: server(401, "unauthenticated"), toast: undefined },
  ])("$name", ({ failure, toast }) => {
    expect(requestToast(failure)).toEqual(toast);
  });

  it("promises no retry for a failed mutation: a busy server is a server error there", () => {
    expect(requestToast(server(503, "unknown", 12), { mutation: true })).toEqual({
      kind: "error",
      id: "request:server-error",
      text: "The server is temporarily unavailable. Please try again.",
    });
  });
});

describe("retry rules", () => {
  it.each([
    { failures: 0, error: new TypeError("x"), retry: true },
    { failures: 1, error: new ApiError(500, "unknown", "x"), retry: true },
    { failures: 2, error: new ApiError(500, "unknown", "x"), retry: false },
    { failures: 0, error: new ApiError(401, "unauthenticated", "x"), retry: false },
    { failures: 0, error: new ApiError(404, "not_found", "x"), retry: true },
  ])("after $failures retries of $error.message/$error.status: $retry", ({ failures, error, retry }) => {
    expect(shouldRetry(failures, error)).toBe(retry);
  });

  it.each([
    { failures: 0, error: new TypeError("x"), delay: 1_000 },
    { failures: 1, error: new TypeError("x"), delay: 2_000 },
    { failures: 3, error: new TypeError("x"), delay: 8_000 },
    { failures: 4, error: new TypeError("x"), delay: 10_000 },
    { failures: 30, error: new TypeError("x"), delay: 10_000 },
    { failures: 0, error: new ApiError(503, "unknown", "x", 7), delay: 7_000 },
    { failures: 5, error: new ApiError(503, "unknown", "x", 0.5), delay: 500 },
    { failures: 0, error: new ApiError(503, "unknown", "x", 1e12), delay: maxTimerDelay },
    { failures: 2, error: new ApiError(500, "unknown", "x"), delay: 4_000 },
  ])("retry $failures: $delay ms", ({ failures, error, delay }) => {
    expect(retryDelay(failures, error)).toBe(delay);
  });
});

describe("saveBlob", () => {
  const original = { create: URL.createObjectURL, revoke: URL.revokeObjectURL };
  afterEach(() => {
    URL.createObjectURL = original.create;
    URL.revokeObjectURL = original.revoke;
    vi.useRealTimers();
  });

  it("clicks a download link named after the file and revokes its address only afterwards", () => {
    vi.useFakeTimers();
    const events: string[] = [];
    const create = vi.fn((_blob: Blob) => "blob:app/1");
    const revoke = vi.fn((address: string) => void events.push(`revoke ${address}`));
    URL.createObjectURL = create;
    URL.revokeObjectURL = revoke;
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      events.push(`click ${this.getAttribute("href")} ${this.download}`);
    });
    const blob = new Blob(["%PDF"], { type: "application/pdf" });
    saveBlob(blob, "Arbiscan report.pdf");
    expect(create).toHaveBeenCalledWith(blob);
    expect(events).toEqual(["click blob:app/1 Arbiscan report.pdf"]);
    vi.advanceTimersByTime(0);
    expect(events).toEqual(["click blob:app/1 Arbiscan report.pdf", "revoke blob:app/1"]);
    expect(document.querySelector("a[download]")).toBeNull();
  });
});
