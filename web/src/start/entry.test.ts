// The entry module's order, in a browser tab, in the desktop main window and
// in the update window. Each case loads the module afresh.

import type { AnyRouter } from "@tanstack/react-router";
import { installShellStub, type ShellStub } from "@/test/shell-stub";

const started = vi.hoisted(() => ({ routers: [] as unknown[], addressAtStart: [] as string[] }));

vi.mock("./start", () => ({
  startApplication: async (router: AnyRouter) => {
    started.routers.push(router);
    started.addressAtStart.push(router.state.location.href);
  },
}));

let stub: ShellStub | undefined;

beforeEach(() => {
  vi.resetModules();
  started.routers.length = 0;
  started.addressAtStart.length = 0;
  globalThis.__corvaneBeforeUpdate = undefined;
});

afterEach(() => {
  stub?.uninstall();
  stub = undefined;
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
});

function leaveHandoff(path: string) {
  localStorage.setItem(
    "corvane.update.handoff",
    JSON.stringify({ at: Date.now(), path, drafts: { "corvane.draft.t7": "half a reply" } }),
  );
}

async function load({ desktop, address, label = "main" }: { desktop: boolean; address: string; label?: string }) {
  if (desktop) stub = installShellStub({ label });
  window.history.replaceState(null, "", address);
  localStorage.setItem("corvane.local-schema", "2");
  localStorage.setItem("corvane.search.recent.u1", '["old"]');
  await import("../main");
}

// The first fresh load compiles the whole route tree, which takes a while on a
// cold, busy machine.
describe("entry module", { timeout: 30_000 }, () => {
  it("in the desktop main window restores the hand-off before the router exists and installs the hook", async () => {
    leaveHandoff("/contacts?q=anna");
    await load({ desktop: true, address: "/" });
    expect(started.addressAtStart).toEqual(["/contacts?q=anna"]);
    expect(sessionStorage.getItem("corvane.draft.t7")).toBe("half a reply");
    expect(localStorage.getItem("corvane.update.handoff")).toBeNull();
    expect(globalThis.__corvaneBeforeUpdate).toBeTypeOf("function");
    // The layout check ran first: a newer layout reset the recent searches.
    expect(localStorage.getItem("corvane.local-schema")).toBe("1");
    expect(localStorage.getItem("corvane.search.recent.u1")).toBeNull();
  });

  it.each([
    { name: "the update window", desktop: true, address: "/updater", label: "updater" },
    { name: "a browser tab", desktop: false, address: "/", label: "main" },
  ])("in $name neither restores nor installs the hook", async ({ desktop, address, label }) => {
    leaveHandoff("/contacts");
    await load({ desktop, address, label });
    expect(started.addressAtStart).toEqual([address]);
    expect(sessionStorage.getItem("corvane.draft.t7")).toBeNull();
    expect(localStorage.getItem("corvane.update.handoff")).not.toBeNull();
    expect(globalThis.__corvaneBeforeUpdate).toBeUndefined();
    expect(localStorage.getItem("corvane.local-schema")).toBe("1");
    expect(localStorage.getItem("corvane.search.recent.u1")).toBeNull();
  });

  it.each([
    { name: "the desktop main window", desktop: true, handoff: "/settings/people", start: "/settings/people" },
    { name: "the desktop main window without a hand-off", desktop: true, handoff: undefined, start: "/?lang=de#top" },
    { name: "a browser tab", desktop: false, handoff: "/settings/people", start: "/?lang=de#top" },
  ])("opened at the start page's file address, $name starts at the application's root", async ({ desktop, handoff, start }) => {
    if (handoff !== undefined) leaveHandoff(handoff);
    const length = window.history.length;
    await load({ desktop, address: "/index.html?lang=de#top" });
    expect(started.addressAtStart).toEqual([start]);
    expect(window.history.length).toBe(length);
  });

  it("starts with a damaged hand-off all the same", async () => {
    localStorage.setItem("corvane.update.handoff", "{not json");
    await load({ desktop: true, address: "/" });
    expect(started.routers).toHaveLength(1);
    expect(localStorage.getItem("corvane.update.handoff")).toBeNull();
  });
});
