import { afterEach, describe, expect, it, vi } from "vitest";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import { desktopPlatform, webPlatform, type DownloadNotice } from "./platform";
import { ShellError } from "./shell";
import { shellFetch } from "./shell-fetch";
import { resolvePicture } from "./picture";

let stub: ShellStub | undefined;
afterEach(() => {
  stub?.uninstall();
  stub = undefined;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the two platforms", () => {
  const members = [
    "kind",
    "closeKeys",
    "backgroundNotifications",
    "notify",
    "openExternal",
    "leaveFor",
    "picture",
    "secrets",
    "browserSignIn",
    "fetch",
    "events",
    "downloads",
  ];

  it("keep the members in one order", () => {
    expect(Object.keys(webPlatform)).toEqual(members);
    expect(Object.keys(desktopPlatform)).toEqual(members);
  });

  it("differ exactly where the browser and the window shell differ", () => {
    expect(webPlatform).toMatchObject({
      kind: "web",
      closeKeys: false,
      backgroundNotifications: false,
      secrets: null,
      browserSignIn: null,
      fetch: null,
      downloads: null,
    });
    expect(webPlatform.events).not.toBeNull();
    expect(desktopPlatform).toMatchObject({ kind: "desktop", closeKeys: true, backgroundNotifications: true, secrets: null, events: null });
    expect(desktopPlatform.fetch).toBe(shellFetch);
    expect(desktopPlatform.picture).toBe(resolvePicture);
    expect(desktopPlatform.browserSignIn).not.toBeNull();
    expect(desktopPlatform.downloads).not.toBeNull();
  });
});

describe("links", () => {
  const cases: [string, boolean][] = [
    ["https://example.com/a?b=1#c", true],
    ["http://example.com", true],
    ["mailto:help@example.com?subject=Hi", true],
    ["tel:+49301234567", true],
    ["HTTPS://EXAMPLE.COM/", true],
    ["javascript:alert(1)", false],
    ["data:text/html,<script>1</script>", false],
    ["file:///etc/passwd", false],
    ["ftp://example.com/f", false],
    ["blob:https://example.com/1", false],
    ["/inbox", false],
    ["example.com", false],
    ["", false],
  ];

  it.each(cases)("the browser opens %j in a new context only when allowed (%s)", async (address, allowed) => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await webPlatform.openExternal(address);
    if (allowed) expect(open).toHaveBeenCalledWith(address, "_blank", "noopener,noreferrer");
    else expect(open).not.toHaveBeenCalled();
  });

  it.each(cases)("the browser leaves for %j only when allowed (%s)", async (address, allowed) => {
    const replace = vi.fn();
    vi.stubGlobal("location", { href: "https://desk.example/inbox", origin: "https://desk.example", replace });
    await webPlatform.leaveFor(address);
    if (allowed) expect(replace).toHaveBeenCalledWith(address);
    else expect(replace).not.toHaveBeenCalled();
  });

  it("the desktop hands both to the shell's link command, which applies its own policy", async () => {
    stub = installShellStub({ results: { open_link: null } });
    await desktopPlatform.openExternal("https://example.com/a");
    await desktopPlatform.leaveFor("mailto:help@example.com");
    expect(stub.calls).toEqual([
      { command: "open_link", args: { url: "https://example.com/a" } },
      { command: "open_link", args: { url: "mailto:help@example.com" } },
    ]);
  });

  it("a refused link reaches the caller as a ShellError", async () => {
    stub = installShellStub({ failures: { open_link: { code: "refused" } } });
    await expect(desktopPlatform.openExternal("javascript:alert(1)")).rejects.toMatchObject({ name: "ShellError", code: "refused" });
  });
});

describe("desktop downloads", () => {
  it("watch offers a channel whose notices reach the handler in order", async () => {
    stub = installShellStub({ results: { watch_downloads: null } });
    const notices: DownloadNotice[] = [];
    await desktopPlatform.downloads!.watch((notice) => notices.push(notice));
    const [channel] = stub.channels();
    expect(stub.calls).toEqual([{ command: "watch_downloads", args: { onSaved: `__CHANNEL__:${channel}` } }]);
    const sent: DownloadNotice[] = [
      { id: 1, name: "invoice.pdf", success: true },
      { id: null, name: null, success: false },
      { id: 2, name: "Отчёт «март».xlsx", success: true },
    ];
    for (const notice of sent) stub.send(channel!, notice);
    expect(notices).toEqual(sent);
  });

  it("reveal asks for the download by id and passes a failure on", async () => {
    stub = installShellStub({ results: { reveal_download: null } });
    await desktopPlatform.downloads!.reveal(7);
    expect(stub.calls).toEqual([{ command: "reveal_download", args: { id: 7 } }]);
    stub.uninstall();
    stub = installShellStub({ failures: { reveal_download: { code: "not_found" } } });
    await expect(desktopPlatform.downloads!.reveal(8)).rejects.toEqual(new ShellError("not_found"));
  });
});

describe("desktop browser sign-in", () => {
  it("calls the three session commands", async () => {
    stub = installShellStub({ results: { stored_server: "https://desk.example", sign_in: null, sign_out: null } });
    const signIn = desktopPlatform.browserSignIn!;
    await expect(signIn.storedServer()).resolves.toBe("https://desk.example");
    await expect(signIn.signIn("desk.example")).resolves.toBeUndefined();
    await expect(signIn.signOut()).resolves.toBeUndefined();
    expect(stub.calls).toEqual([
      { command: "stored_server", args: {} },
      { command: "sign_in", args: { server: "desk.example" } },
      { command: "sign_out", args: {} },
    ]);
  });

  it.each([
    [{ code: "invalid_server" }, "invalid_server"],
    [{ code: "timed_out" }, "timed_out"],
    ["Command sign_in not allowed by ACL", "internal"],
  ])("a failed sign-in %j rejects with %s", async (failure, code) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    stub = installShellStub({ failures: { sign_in: failure } });
    await expect(desktopPlatform.browserSignIn!.signIn("x")).rejects.toMatchObject({ name: "ShellError", code });
  });
});

describe("desktop notifications", () => {
  function fakeNotification(permission: NotificationPermission, answer: NotificationPermission = permission) {
    const shown: [string, NotificationOptions | undefined][] = [];
    const requestPermission = vi.fn(async () => answer);
    class FakeNotification {
      static permission = permission;
      static requestPermission = requestPermission;
      constructor(title: string, options?: NotificationOptions) {
        shown.push([title, options]);
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    return { shown, requestPermission };
  }

  it.each<[string, NotificationPermission, NotificationPermission, boolean, boolean]>([
    ["granted: shown at once", "granted", "granted", false, true],
    ["undecided, then granted: asked, then shown", "default", "granted", true, true],
    ["undecided, then refused: asked, not shown", "default", "denied", true, false],
    ["refused: neither asked nor shown", "denied", "denied", false, false],
  ])("%s", async (_, permission, answer, asked, shown) => {
    const fake = fakeNotification(permission, answer);
    await desktopPlatform.notify("New ticket", "Printer on fire");
    expect(fake.requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(fake.shown).toEqual(shown ? [["New ticket", { body: "Printer on fire" }]] : []);
  });

  it("does nothing where the web view offers no notifications", async () => {
    vi.stubGlobal("Notification", undefined);
    await expect(desktopPlatform.notify("a", "b")).resolves.toBeUndefined();
  });

  it("the browser never notifies through the system", async () => {
    const fake = fakeNotification("granted");
    await webPlatform.notify("a", "b");
    expect(fake.shown).toEqual([]);
  });
});
