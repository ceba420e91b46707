import { defineConfig } from "vitest/config";

// The fake server's own tests: in-process requests through the Hono app, plus a few over a real port.
export default defineConfig({
  test: {
    include: ["fake-server/test/**/*.test.ts"],
    testTimeout: 20_000,
  },
});
