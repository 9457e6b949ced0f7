import { defineConfig } from "vitest/config";

// Browser tests drive Debian's Chromium against the built page in $PELU_PAGE_DIST.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
