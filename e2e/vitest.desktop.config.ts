import { defineConfig } from "vitest/config";

// The real desktop program under Xvfb, driven through WebKitWebDriver against the fake server. One
// file at a time: each file holds a whole private desktop (display, bus, keyring, program).
export default defineConfig({
  test: {
    include: ["desktop/**/*.test.ts"],
    globalSetup: ["desktop/global-setup.ts"],
    testTimeout: 90_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
