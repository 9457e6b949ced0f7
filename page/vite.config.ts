import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The bridge's names, written from the tables of docs/bridge.md before anything reads them; a table
// that does not read right stops the build, the tests and the type check with the generator's message.
export function bridgeNames(): Plugin {
  return {
    name: "pelu-bridge-names",
    config() {
      const at = (path: string) => fileURLToPath(new URL(path, import.meta.url));
      execFileSync(
        process.execPath,
        [
          at("../tools/bridge-contract/generate.mjs"),
          at("../docs/bridge.md"),
          "--ts",
          at("src/shell/bridge-names.generated.ts"),
        ],
        { stdio: "inherit" },
      );
    },
  };
}

export default defineConfig({
  base: "./",
  plugins: [bridgeNames()],
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  build: { outDir: "dist", emptyOutDir: true, modulePreload: false, target: "es2022" },
  test: { include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/support/**/*.test.ts"], environment: "happy-dom" },
});
