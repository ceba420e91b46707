// Per-test set-up for tests that run the application's own query client.

import type { QueryClient } from "@tanstack/react-query";
import { setCsrfToken } from "@/api";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { createQueryClient } from "@/start/query-client";

/**
 * Registers for the calling test file: English texts; before each test a
 * fresh application query client (handed to `fresh`), no toasts left over and
 * `scrollTo` stubbed; after each test the client cleared, the stubbed globals
 * restored, and the CSRF token and stored values forgotten.
 */
export function setUpAppTests(fresh: (client: QueryClient) => void): void {
  let client: QueryClient;
  beforeAll(() => initTexts("en"));
  beforeEach(() => {
    client = createQueryClient();
    fresh(client);
    toast.dismiss();
    vi.stubGlobal("scrollTo", () => {});
  });
  afterEach(() => {
    client.clear();
    vi.unstubAllGlobals();
    setCsrfToken(null);
    sessionStorage.clear();
    localStorage.clear();
  });
}
