import { defineConfig } from "vitest/config";

// The web interface in Debian's Chromium: each test file starts its own fake server (serving the
// web build under the application's content-security policy) and its own browser.
export default defineConfig({
  test: {
    include: ["browser/**/*.test.ts"],
    globalSetup: ["browser/global-setup.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A few browsers at a time: each file holds one Chromium and one server.
    maxWorkers: 4,
  },
});
