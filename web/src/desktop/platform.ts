// What differs between the browser and the window shell, behind one object.

import { shellBridge } from "./bridge";
import { webEvents, type EventsChannel } from "./events";
import { isImageDataAddress, mailPictureUrl, resolvePicture } from "./picture";
import { invokeShell } from "./shell";
import { shellFetch } from "./shell-fetch";

/** The shell's message for every finished download. */
export interface DownloadNotice {
  id: number | null;
  name: string | null;
  success: boolean;
}

export interface DownloadsBridge {
  /** Registers the handler for download notices (replacing an earlier one) and answers when the shell has it. */
  watch(onNotice: (notice: DownloadNotice) => void): Promise<void>;
  /** Shows a saved file selected in its folder. */
  reveal(id: number): Promise<void>;
}

export interface BrowserSignIn {
  /** The last server address the person signed in to, or null. */
  storedServer(): Promise<string | null>;
  /** Signs in through the system browser; rejects with a `ShellError`. */
  signIn(server: string): Promise<void>;
  signOut(): Promise<void>;
}

export interface Platform {
  readonly kind: "web" | "desktop";
  /** The key combination that closes a browser tab reaches the page. */
  readonly closeKeys: boolean;
  /** Notifications are shown by the system while the window is in the background. */
  readonly backgroundNotifications: boolean;
  notify(title: string, body: string): Promise<void>;
  /** Opens a link outside the application. */
  openExternal(address: string): Promise<void>;
  /** Leaves the application for another address. */
  leaveFor(address: string): Promise<void>;
  /** A displayable address for a mail picture, or null. */
  picture(address: string): Promise<string | null>;
  readonly secrets: null;
  readonly browserSignIn: BrowserSignIn | null;
  /** Replaces the REST client's transport. */
  readonly fetch: typeof globalThis.fetch | null;
  readonly events: EventsChannel | null;
  readonly downloads: DownloadsBridge | null;
}

const LINK_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

/** The address when it is an absolute http, https, mailto or tel address, else null. */
export function allowedLink(address: string): string | null {
  try {
    return LINK_SCHEMES.has(new URL(address).protocol) ? address : null;
  } catch {
    return null;
  }
}

export const webPlatform: Platform = {
  kind: "web",
  closeKeys: false,
  backgroundNotifications: false,
  notify: async () => {},
  openExternal: async (address) => {
    const link = allowedLink(address);
    if (link) window.open(link, "_blank", "noopener,noreferrer");
  },
  leaveFor: async (address) => {
    const link = allowedLink(address);
    if (link) globalThis.location.replace(link);
  },
  picture: async (address) => {
    // Mail frames inherit the page's image policy ('self' and blob: only), so an inline picture
    // becomes an object address here too.
    if (isImageDataAddress(address)) return resolvePicture(address);
    const url = mailPictureUrl(address);
    return url && url.origin === window.location.origin ? address : null;
  },
  secrets: null,
  browserSignIn: null,
  fetch: null,
  events: webEvents,
  downloads: null,
};

async function desktopNotify(title: string, body: string): Promise<void> {
  if (typeof Notification === "undefined") return;
  let permission = Notification.permission;
  if (permission === "default") permission = await Notification.requestPermission();
  if (permission === "granted") new Notification(title, { body });
}

const openLink = async (url: string): Promise<void> => {
  await invokeShell("open_link", { url });
};

const browserSignIn: BrowserSignIn = {
  storedServer: () => invokeShell<string | null>("stored_server"),
  signIn: async (server) => {
    await invokeShell("sign_in", { server });
  },
  signOut: async () => {
    await invokeShell("sign_out");
  },
};

const downloads: DownloadsBridge = {
  watch: async (onNotice) => {
    const bridge = shellBridge();
    // Without the bridge there is no channel to offer; the call then fails as any other would.
    const onSaved = bridge?.createChannel((message) => onNotice(message as DownloadNotice));
    await invokeShell("watch_downloads", { onSaved });
  },
  reveal: async (id) => {
    await invokeShell("reveal_download", { id });
  },
};

export const desktopPlatform: Platform = {
  kind: "desktop",
  closeKeys: true,
  backgroundNotifications: true,
  notify: desktopNotify,
  openExternal: openLink,
  leaveFor: openLink,
  picture: resolvePicture,
  secrets: webPlatform.secrets,
  browserSignIn,
  fetch: shellFetch,
  events: null,
  downloads,
};
