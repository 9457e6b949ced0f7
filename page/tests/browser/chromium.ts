// Starts Debian's Chromium through playwright-core and serves the built page from a private origin,
// with the fake host installed before the page's script runs.
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { BRIDGE_NAMES } from "../../src/shell/bridge-names.generated";
import { startFakeHost, type FakeCall, type FakeHostApi, type FakeHostConfig } from "../support/fake-host";

export const PAGE_ORIGIN = "http://pelu.test";
export const PAGE_URL = `${PAGE_ORIGIN}/index.html`;
const pageDist = resolve(process.env.PELU_PAGE_DIST ?? "../build/page-dist");

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export async function launchChromium(): Promise<Browser> {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: "/usr/bin/chromium", args });
}

async function servePage(context: BrowserContext): Promise<void> {
  await context.route(`${PAGE_ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    let file = normalize(join(pageDist, path === "/" ? "index.html" : path));
    if (!file.startsWith(pageDist)) file = join(pageDist, "index.html");
    let body: Buffer;
    try {
      body = await readFile(file);
    } catch {
      file = join(pageDist, "index.html");
      body = await readFile(file);
    }
    await route.fulfill({ status: 200, body, contentType: CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
  });
}

export interface Player {
  context: BrowserContext;
  page: Page;
  calls(cmd?: string): Promise<FakeCall[]>;
  hostWindow(): Promise<FakeHostApi["window"]>;
  close(): Promise<void>;
}

export interface OpenOptions {
  // Installs Playwright's clock before the page loads, at this wall time, paused.
  clockAt?: number;
  viewport?: { width: number; height: number };
  // Replaces Math.random with these draws, used in turn and then repeated from the start.
  random?: number[];
}

export async function openPlayer(browser: Browser, config: FakeHostConfig, options: OpenOptions = {}): Promise<Player> {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 224, height: 224 } });
  await servePage(context);
  await context.addInitScript(startFakeHost, { config, names: BRIDGE_NAMES });
  if (options.random) {
    await context.addInitScript((draws: number[]) => {
      let next = 0;
      Math.random = () => draws[next++ % draws.length];
    }, options.random);
  }
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  if (options.clockAt !== undefined) {
    // The installed clock runs until paused, and pausing can only go forward: start it early.
    await page.clock.install({ time: options.clockAt - 60_000 });
    await page.clock.pauseAt(options.clockAt);
  }
  await page.goto(PAGE_URL);
  return {
    context,
    page,
    calls: (cmd) =>
      page.evaluate((name) => {
        const host = (window as unknown as { __fakeHost: FakeHostApi }).__fakeHost;
        return host.calls.filter((call) => name === undefined || call.cmd === name);
      }, cmd),
    hostWindow: () =>
      page.evaluate(() => ({ ...(window as unknown as { __fakeHost: FakeHostApi }).__fakeHost.window })),
    close: () => context.close(),
  };
}
