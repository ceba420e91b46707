/** The parts of a key event that shortcut matching looks at (DOM and React events both have them). */
export interface ShortcutEvent {
  readonly code: string;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly repeat: boolean;
}

function browserPlatform(): string {
  return typeof navigator === "undefined" ? "" : (navigator.platform ?? "");
}

/** True for Mac, iPhone, iPad and iPod platform names. */
export function isApplePlatform(platform: string = browserPlatform()): boolean {
  return /^(Mac|iPhone|iPad|iPod)/.test(platform);
}

/**
 * The command shortcut for a key: Command without Ctrl on Apple platforms, Ctrl without Command
 * elsewhere; never with Alt or Shift, never an auto-repeat.
 */
export function matchesCommandShortcut(event: ShortcutEvent, code: string, platform: string = browserPlatform()): boolean {
  const command = isApplePlatform(platform) ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  return command && !event.altKey && !event.shiftKey && !event.repeat && event.code === code;
}

const label = (other: string, apple: string) => (platform: string = browserPlatform()) =>
  isApplePlatform(platform) ? apple : other;

/** Mark resolved. */
export const isResolveShortcut = (event: ShortcutEvent, platform?: string) =>
  matchesCommandShortcut(event, "KeyD", platform);
export const resolveShortcutLabel = label("Ctrl+D", "⌘D");

/** Move to the trash. */
export const isTrashShortcut = (event: ShortcutEvent, platform?: string) =>
  matchesCommandShortcut(event, "KeyJ", platform);
/** The Delete key itself, which also moves to the trash. */
export const deleteShortcutLabel = label("Del", "⌘⌫");

/** Open the reply (desktop only). */
export const isReplyShortcut = (event: ShortcutEvent, platform?: string) =>
  matchesCommandShortcut(event, "KeyW", platform);
export const replyShortcutLabel = label("Ctrl+W", "⌘W");

/** Mark unread: Alt+F3 alone, on every platform. */
export function isUnreadShortcut(event: ShortcutEvent): boolean {
  return (
    event.code === "F3" && event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey && !event.repeat
  );
}
export const unreadShortcutLabel = label("Alt+F3", "⌥F3");

/** Undo in toasts. */
export const undoShortcutLabel = label("Ctrl+Z", "⌘Z");

/** Send the reply and resolve. */
export const sendShortcutLabel = label("Ctrl+Enter", "⌘↩");
