import {
  deleteShortcutLabel,
  isApplePlatform,
  isReplyShortcut,
  isResolveShortcut,
  isTrashShortcut,
  isUnreadShortcut,
  matchesCommandShortcut,
  replyShortcutLabel,
  resolveShortcutLabel,
  sendShortcutLabel,
  undoShortcutLabel,
  unreadShortcutLabel,
  type ShortcutEvent,
} from "./shortcuts";

const key = (code: string, mods: Partial<Omit<ShortcutEvent, "code">> = {}): ShortcutEvent => ({
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  ...mods,
});

describe("isApplePlatform", () => {
  it.each([
    ["MacIntel", true],
    ["iPhone", true],
    ["iPad", true],
    ["iPod touch", true],
    ["Win32", false],
    ["Linux x86_64", false],
    ["", false],
    ["macOS", false],
  ])("%s", (platform, apple) => expect(isApplePlatform(platform)).toBe(apple));
});

describe("matchesCommandShortcut", () => {
  const cases: [string, ShortcutEvent, boolean, boolean][] = [
    // event, matches on Windows, matches on a Mac
    ["Ctrl+D", key("KeyD", { ctrlKey: true }), true, false],
    ["Cmd+D", key("KeyD", { metaKey: true }), false, true],
    ["Ctrl+Cmd+D", key("KeyD", { ctrlKey: true, metaKey: true }), false, false],
    ["Ctrl+Shift+D", key("KeyD", { ctrlKey: true, shiftKey: true }), false, false],
    ["Cmd+Alt+D", key("KeyD", { metaKey: true, altKey: true }), false, false],
    ["held Ctrl+D", key("KeyD", { ctrlKey: true, repeat: true }), false, false],
    ["held Cmd+D", key("KeyD", { metaKey: true, repeat: true }), false, false],
    ["plain D", key("KeyD"), false, false],
    ["Ctrl+F", key("KeyF", { ctrlKey: true }), false, false],
  ];
  it.each(cases)("%s", (_, event, windows, mac) => {
    expect(matchesCommandShortcut(event, "KeyD", "Win32")).toBe(windows);
    expect(matchesCommandShortcut(event, "KeyD", "MacIntel")).toBe(mac);
  });

  it("names the actions by their key codes", () => {
    expect(isResolveShortcut(key("KeyD", { ctrlKey: true }), "Win32")).toBe(true);
    expect(isTrashShortcut(key("KeyJ", { metaKey: true }), "MacIntel")).toBe(true);
    expect(isTrashShortcut(key("KeyJ", { ctrlKey: true }), "MacIntel")).toBe(false);
    expect(isReplyShortcut(key("KeyW", { ctrlKey: true }), "Linux x86_64")).toBe(true);
    expect(isReplyShortcut(key("KeyW", { ctrlKey: true, repeat: true }), "Linux x86_64")).toBe(false);
  });
});

describe("isUnreadShortcut", () => {
  it.each([
    ["Alt+F3", key("F3", { altKey: true }), true],
    ["F3", key("F3"), false],
    ["Ctrl+Alt+F3", key("F3", { altKey: true, ctrlKey: true }), false],
    ["Cmd+Alt+F3", key("F3", { altKey: true, metaKey: true }), false],
    ["Shift+Alt+F3", key("F3", { altKey: true, shiftKey: true }), false],
    ["held Alt+F3", key("F3", { altKey: true, repeat: true }), false],
  ])("%s", (_, event, matches) => expect(isUnreadShortcut(event)).toBe(matches));
});

describe("shortcut labels", () => {
  it.each([
    [resolveShortcutLabel, "Ctrl+D", "⌘D"],
    [deleteShortcutLabel, "Del", "⌘⌫"],
    [replyShortcutLabel, "Ctrl+W", "⌘W"],
    [unreadShortcutLabel, "Alt+F3", "⌥F3"],
    [undoShortcutLabel, "Ctrl+Z", "⌘Z"],
    [sendShortcutLabel, "Ctrl+Enter", "⌘↩"],
  ])("%#", (label, other, apple) => {
    expect(label("Win32")).toBe(other);
    expect(label("iPad")).toBe(apple);
  });

  it("default to the browser's platform", () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    expect(undoShortcutLabel()).toBe("⌘Z");
    expect(matchesCommandShortcut(key("KeyZ", { metaKey: true }), "KeyZ")).toBe(true);
    vi.restoreAllMocks();
  });
});
