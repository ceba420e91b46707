// Chooses the platform once when the page loads and points the REST client
// at the server's API (through the window shell inside the desktop program).

import { desktopPlatform, shellBridge, webPlatform, type Platform } from "@/desktop";
import { configureApiClient } from "@/public";

export type { Platform } from "@/desktop";

/** The desktop platform exactly when the window shell's bridge is present. */
export const platform: Platform = shellBridge() ? desktopPlatform : webPlatform;

const API_BASE = "/api/v1";

/** "/api/v1" followed by the path. */
export function apiPath(path: string): string {
  return API_BASE + path;
}

let csrfToken: string | null = null;

/** Keeps the session's cross-site request token for every request; null or nothing clears it. */
export function setCsrfToken(token?: string | null): void {
  csrfToken = token ?? null;
}

/** Hands the REST client its configuration; called once at start. */
export function setUpApiClient(): void {
  configureApiClient({
    baseUrl: API_BASE,
    headers: () => (csrfToken !== null ? { "X-CSRF-Token": csrfToken } : undefined),
    ...(platform.fetch ? { fetch: platform.fetch } : {}),
  });
}
