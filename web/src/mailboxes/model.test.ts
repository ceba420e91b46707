import {
  depthOf,
  depthOptions,
  estimateErrorKey,
  etaText,
  folderLine,
  importView,
  liveWindowOf,
  loginBody,
  shownFolders,
  type SyncFolder,
} from "./model";

describe("etaText", () => {
  it.each([
    [0, "history.etaMinutes", 1],
    [30, "history.etaMinutes", 1],
    [89, "history.etaMinutes", 1],
    [5_340, "history.etaMinutes", 89],
    // 89.5 minutes round to 90: the hour form, 1.5 hours rounding to 2.
    [5_370, "history.etaHours", 2],
    [5_400, "history.etaHours", 2],
    [9_000, "history.etaHours", 3],
  ])("%d s reads %s with %d", (seconds, key, count) => {
    expect(etaText(seconds)).toEqual({ key, values: { count } });
  });
});

const folder = (over: Partial<SyncFolder>): SyncFolder => ({
  name: "INBOX",
  read: true,
  on_server: true,
  initial_complete: false,
  fetched: 120,
  remaining: 80,
  stored: null,
  eta_seconds: null,
  deepening: null,
  ...over,
});

describe("folderLine", () => {
  it.each<[string, Partial<SyncFolder>, string, Record<string, unknown>, string | null]>([
    ["reading, no time known", {}, "history.reading", { fetched: 120, remaining: 80 }, null],
    ["reading with an unknown rest", { remaining: null, eta_seconds: 30 }, "history.reading", { fetched: 120, remaining: "?" }, "history.etaMinutes"],
    ["read in full, stored count", { initial_complete: true, stored: 300, eta_seconds: 600 }, "history.read", { count: 300 }, null],
    ["read in full, no stored count", { initial_complete: true, stored: null }, "history.read", { count: 120 }, null],
    // Loading older mail wins over a complete first reading.
    ["deepening", { initial_complete: true, deepening: { fetched: 5, remaining: null }, eta_seconds: 5_400 }, "history.deepening", { fetched: 5, remaining: "?" }, "history.etaHours"],
  ])("%s", (_name, over, key, values, eta) => {
    const line = folderLine(folder(over));
    expect(line.text).toEqual({ key, values });
    expect(line.eta?.key ?? null).toBe(eta);
  });

  it("lists only folders that are read and still on the server", () => {
    const folders = [folder({ name: "a" }), folder({ name: "b", read: false }), folder({ name: "c", on_server: false })];
    expect(shownFolders(folders).map((f) => f.name)).toEqual(["a"]);
  });
});

describe("depthOptions", () => {
  const keys = ["history.depth.30", "history.depth.182", "history.depth.365", "history.depth.730", "history.depth.1825", "history.depth.all"];
  it.each<[number | null, string[]]>([
    [365, keys],
    [null, keys],
    [90, ["history.days", ...keys]],
  ])("for a saved depth of %j", (current, expected) => {
    const options = depthOptions(current);
    expect(options.map((o) => o.text.key)).toEqual(expected);
    if (current === 90) expect(options[0]).toEqual({ value: "90", text: { key: "history.days", values: { count: 90 } } });
  });

  it.each([
    ["all", null],
    ["30", 30],
    ["90", 90],
    ["", 365],
  ])("reads %j as %j", (value, days) => {
    expect(depthOf(value)).toBe(days);
  });
});

describe("liveWindowOf", () => {
  it.each([
    ["1", 1],
    ["30", 30],
    [" 3650 ", 3650],
    ["0", null],
    ["3651", null],
    ["7.5", null],
    ["-3", null],
    ["", null],
    ["1e3", null],
  ])("%j gives %j", (text, days) => {
    expect(liveWindowOf(text)).toBe(days);
  });
});

describe("estimateErrorKey", () => {
  it.each([
    [{ code: "mailbox_check_failed", message: "login_refused" }, "history.estimateProblem.login_refused"],
    [{ code: "mailbox_check_failed", message: "tls_failed" }, "history.estimateProblem.tls_failed"],
    [{ code: "mailbox_check_failed", message: "something odd" }, "history.estimateFailed"],
    // A problem name under another code is not a mailbox check's.
    [{ code: "invalid_request", message: "timeout" }, "history.estimateFailed"],
    [null, "history.estimateFailed"],
  ])("%j shows %s", (error, key) => {
    expect(estimateErrorKey(error)).toBe(key);
  });
});

describe("importView", () => {
  it.each([
    [{ paused: false, cancelled_at: null, connections: 1 }, "complete", "complete"],
    [{ paused: true, cancelled_at: null, connections: 1 }, "complete", "paused"],
    [{ paused: false, cancelled_at: "2026-05-01T10:00:00Z", connections: 1 }, "complete", "cancelled"],
    [{ paused: true, cancelled_at: "2026-05-01T10:00:00Z", connections: 1 }, "initial_sync", "cancelled"],
    [{ paused: false, cancelled_at: null, connections: 2 }, "initial_sync", "running"],
    [{ paused: false, cancelled_at: null, connections: 2 }, undefined, "running"],
  ] as const)("%j while %s shows %s", (record, state, view) => {
    expect(importView(record, state)).toBe(view);
  });
});

describe("loginBody", () => {
  it.each([
    ["", "pw", { password: "pw" }],
    ["   ", "pw", { password: "pw" }],
    ["  info@example.com ", " pw ", { password: " pw ", username: "info@example.com" }],
  ])("%j and %j send %j", (username, password, body) => {
    expect(loginBody(username, password)).toEqual(body);
  });
});
