import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium, openPlayer } from "./chromium";
import { fails, loads, pack } from "./fixtures";

const LAST_PACK = "pelu-pet-player.last-pack-path";
const SETTINGS = "pelu-pet-player.settings.v1";
let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

describe("start-up", () => {
  test("without a stored path the panel opens on its empty state and the window is sized and placed", async () => {
    const player = await openPlayer(browser, { window: { x: 1800, y: 900, scale: 1 } }, { viewport: { width: 260, height: 420 } });
    const { page } = player;
    await page.locator("section.panel").waitFor();
    expect(await page.locator("main").getAttribute("class")).toBe("player player-open");
    expect(await page.locator("section.stage").getAttribute("aria-label")).toBe("Pelu 桌面夥伴");
    expect(await page.locator(".exit-button").textContent()).toBe("結束程式");
    expect(await page.locator(".panel-hint").textContent()).toBe("左鍵拖曳角色可移動；右鍵角色可開啟或收起設定。");
    expect(await page.locator(".error-message").count()).toBe(0);
    await expect.poll(() => player.calls("window.set_position")).toHaveLength(1);
    const sizes = (await player.calls("window.set_size")).map((call) => call.args);
    expect(sizes).toEqual([{ width: 260, height: 420 }]);
    // Pulled inside the 1920 × 1080 monitor, 8 px from its right and bottom edges.
    expect((await player.calls("window.set_position"))[0].args).toEqual({ x: 1652, y: 652 });
    expect(await player.calls("load_pack_from_path")).toEqual([]);
    const stored = await page.evaluate((key) => localStorage.getItem(key), SETTINGS);
    expect(JSON.parse(stored!)).toEqual({
      wander: true,
      wanderSpeedPercent: 10,
      sleeping: true,
      sleepAfterMinutes: 1,
      useWalking: true,
      useDragging: true,
      actionTriggers: {},
    });
    await player.close();
  });

  test("a stored path that loads shows the idle sprite in the compact window", async () => {
    const player = await openPlayer(browser, {
      storage: { [LAST_PACK]: "/packs/a.pelupack.zip" },
      packs: { "/packs/a.pelupack.zip": loads(pack()) },
    });
    const { page } = player;
    await expect.poll(() => page.locator(".sprite").getAttribute("class")).toBe("sprite sprite-idle");
    expect(await page.locator("section.panel").count()).toBe(0);
    expect(await page.locator("section.stage").getAttribute("aria-label")).toBe("測試角色 桌面夥伴");
    // Sized at start and again for the new pack, never opened, never moved.
    const sizes = (await player.calls("window.set_size")).map((call) => call.args);
    expect(sizes).toEqual([
      { width: 224, height: 224 },
      { width: 224, height: 224 },
    ]);
    expect(await player.calls("window.set_position")).toEqual([]);
    // The sheet's own bytes, through the URL the sprite shows.
    const shown = await page.locator(".sprite").evaluate(async (element) => {
      const url = /^url\("(.*)"\)$/.exec(getComputedStyle(element).backgroundImage)![1];
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      return btoa(String.fromCharCode(...bytes));
    });
    expect(shown).toBe(pack().idle);
    await player.close();
  });

  test("a stored path that fails opens the panel with the host's message and keeps the path", async () => {
    const message = "找不到角色包檔案：/gone.pelupack.zip";
    const player = await openPlayer(
      browser,
      { storage: { [LAST_PACK]: "/gone.pelupack.zip" }, packs: { "/gone.pelupack.zip": fails(message) } },
      { viewport: { width: 260, height: 420 } },
    );
    const { page } = player;
    await expect.poll(() => page.locator(".error-message").textContent()).toBe(message);
    expect(await page.locator(".error-message").getAttribute("role")).toBe("alert");
    expect(await page.evaluate((key) => localStorage.getItem(key), LAST_PACK)).toBe("/gone.pelupack.zip");
    await expect.poll(async () => (await player.calls("window.set_size")).at(-1)?.args).toEqual({ width: 260, height: 420 });
    await player.close();
  });
});
