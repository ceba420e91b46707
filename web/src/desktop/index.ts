// The page's half of the window shell bridge, and the browser's counterpart.

export type { ShellBridge, ShellChannel } from "./bridge";
export { shellBridge } from "./bridge";
export { ShellError, invokeShell, shellErrorCode } from "./shell";
export type { ApiMethod, ApiRequest, ApiResponse } from "./shell-fetch";
export { apiRequestOf, shellFetch, toResponse } from "./shell-fetch";
export { isImageDataAddress, mailPictureUrl, resolvePicture } from "./picture";
export type { EventsChannel, ServerEvent } from "./events";
export { webEvents } from "./events";
export type { BrowserSignIn, DownloadNotice, DownloadsBridge, Platform } from "./platform";
export { allowedLink, desktopPlatform, webPlatform } from "./platform";
export { base64ToBytes, bytesToBase64 } from "./base64";
