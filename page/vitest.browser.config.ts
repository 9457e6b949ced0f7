import { defineConfig } from "vitest/config";
import { bridgeNames } from "./vite.config.ts";

// Browser tests drive Debian's Chromium against the built page in $PELU_PAGE_DIST.
export default defineConfig({
  plugins: [bridgeNames()],
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
