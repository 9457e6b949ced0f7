import { defineConfig } from "vitest/config";

export default defineConfig({
  base: "./",
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  build: { outDir: "dist", emptyOutDir: true, modulePreload: false, target: "es2022" },
  test: { include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/support/**/*.test.ts"], environment: "happy-dom" },
});
