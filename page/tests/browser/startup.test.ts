import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium, openPlayer } from "./chromium";
import { fails, loads, type FakeReply } from "../support/fake-host";
import { testPack } from "../support/test-pack";

const LAST_PACK = "pelu-pet-player.last-pack-path";
const SETTINGS = "pelu-pet-player.settings.v1";
// The kind of text the JSON reader gives for a broken manifest.
const LONG_REASON = `manifest.json 格式錯誤：[json.exception.parse_error.101] parse error at line 3, column 17: syntax error while parsing object key - invalid literal; last read: '{ "schema_version": "1.0", x'; expected string literal`;
let browser: Browser;
// The message of the panel's error paragraph, without the line that names the file.
const errorMessage = (page: Page) => page.locator(".error-message").evaluate((p) => p.firstChild!.textContent);

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

describe("start-up", () => {
  test("without a stored path the panel opens on its empty state and the window is sized and placed", async () => {
    const player = await openPlayer(
      browser,
      { window: { x: 1800, y: 900, scale: 1 } },
      { viewport: { width: 260, height: 460 } },
    );
    const { page } = player;
    await page.locator("section.panel").waitFor();
    expect(await page.locator("main").getAttribute("class")).toBe("player player-open");
    expect(await page.locator("section.stage").getAttribute("aria-label")).toBe("Pelu 桌面夥伴");
    expect(await page.locator(".exit-button").textContent()).toBe("結束程式");
    expect(await page.locator(".panel-hint").textContent()).toBe("左鍵拖曳角色可移動；右鍵角色可開啟或收起設定。");
    expect(await page.locator(".error-message").count()).toBe(0);
    await expect.poll(() => player.calls("window.set_position")).toHaveLength(1);
    const sizes = (await player.calls("window.set_size")).map((call) => call.args);
    expect(sizes).toEqual([{ width: 260, height: 460 }]);
    // Pulled inside the 1920 × 1080 monitor, 8 px from its right and bottom edges.
    expect((await player.calls("window.set_position"))[0].args).toEqual({ x: 1652, y: 612 });
    expect(await player.calls("load_pack_from_path")).toEqual([]);
    expect(await player.calls("pack.open")).toEqual([]);
    const stored = await page.evaluate((key) => localStorage.getItem(key), SETTINGS);
    expect(JSON.parse(stored!)).toEqual({
      wander: true,
      wanderSpeedPercent: 10,
      sleeping: true,
      sleepAfterMinutes: 1,
      useWalking: true,
      useDragging: true,
      actionTriggers: {},
      paused: false,
      hideOnFullScreen: false,
    });
    await player.close();
  });

  // A newer host serves the sheet at a URL of its own; one of the base contract sends its base64 text.
  test.each([
    {
      host: "a newer host that leaves the drawing to the page",
      extra: { withoutOperations: ["sprite.show", "sprite.hide", "sprite.stage"] },
    },
    { host: "a host of the base contract", extra: { baseContract: true } },
  ])("a stored path that loads shows the idle sprite in the compact window, from $host", async ({ extra }) => {
    const player = await openPlayer(browser, {
      storage: { [LAST_PACK]: "/packs/a.pelupack.zip" },
      packs: { "/packs/a.pelupack.zip": loads(testPack()) },
      ...extra,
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
    expect(shown).toBe(testPack().idle);
    await player.close();
  });

  test("a stored path that fails opens the panel with the host's message, the path on a line of its own, and keeps the path", async () => {
    const message = "找不到 PeluPack 檔案，請重新匯入。";
    const player = await openPlayer(
      browser,
      { storage: { [LAST_PACK]: "/gone.pelupack.zip" } },
      { viewport: { width: 260, height: 460 } },
    );
    const { page } = player;
    await expect.poll(() => errorMessage(page)).toBe(message);
    expect(await page.locator(".error-message").getAttribute("role")).toBe("alert");
    const file = await page.locator(".error-message").evaluate((p) => {
      const words = document.createRange();
      words.selectNodeContents(p.firstChild!);
      const path = p.querySelector(".error-path")!;
      return {
        text: path.textContent,
        below: path.getBoundingClientRect().top >= words.getBoundingClientRect().bottom,
        atTheStart: path.getBoundingClientRect().left === p.getBoundingClientRect().left,
      };
    });
    expect(file).toEqual({ text: "檔案：/gone.pelupack.zip", below: true, atTheStart: true });
    expect(await page.evaluate((key) => localStorage.getItem(key), LAST_PACK)).toBe("/gone.pelupack.zip");
    await expect
      .poll(async () => (await player.calls("window.set_size")).at(-1)?.args)
      .toEqual({ width: 260, height: 460 });
    await player.close();
  });

  // With no pack there is no character to show, so the whole window is the panel's.
  const emptyPanels: {
    name: string;
    storage: Record<string, string>;
    packs: Record<string, FakeReply>;
    reason: string | null;
    profileUsable?: boolean;
  }[] = [
    { name: "at a first start", storage: {}, packs: {}, reason: null },
    {
      name: "when the stored pack has moved",
      storage: { [LAST_PACK]: "/gone.pelupack.zip" },
      packs: {},
      reason: "找不到 PeluPack 檔案，請重新匯入。",
    },
    {
      name: "with a long reason",
      storage: { [LAST_PACK]: "/broken.pelupack.zip" },
      packs: { "/broken.pelupack.zip": fails(LONG_REASON) },
      reason: LONG_REASON,
    },
    {
      name: "with a long reason and a profile the host cannot keep",
      storage: { [LAST_PACK]: "/broken.pelupack.zip" },
      packs: { "/broken.pelupack.zip": fails(LONG_REASON) },
      reason: LONG_REASON,
      profileUsable: false,
    },
  ];
  test.each(emptyPanels)(
    "the 260 × 460 panel without a pack shows all it holds without scrolling, $name",
    async ({ storage, packs, reason, profileUsable }) => {
      const player = await openPlayer(
        browser,
        { storage, packs, profileUsable },
        { viewport: { width: 260, height: 460 } },
      );
      const { page } = player;
      await page.locator("section.panel .empty-state").waitFor();
      if (reason) await expect.poll(() => errorMessage(page)).toBe(reason);
      if (profileUsable === false) await page.locator(".storage-note").waitFor();
      const hidden = await page.locator("section.panel").evaluate((panel) => {
        const view = panel.getBoundingClientRect();
        const parts = [
          "h1",
          ".storage-note",
          ".empty-state p",
          ".primary-button",
          ".exit-button",
          ".error-message",
          ".panel-hint",
        ];
        return parts.flatMap((selector) => {
          const part = panel.querySelector(selector);
          if (!part) return [];
          const box = part.getBoundingClientRect();
          const seen =
            box.top >= view.top &&
            box.bottom <= view.bottom &&
            box.bottom <= window.innerHeight &&
            box.right <= window.innerWidth;
          return seen ? [] : [`${selector} at ${box.top}–${box.bottom}, panel ${view.top}–${view.bottom}`];
        });
      });
      expect(hidden).toEqual([]);
      expect(await page.locator(".error-message").count()).toBe(reason ? 1 : 0);
      await player.close();
    },
  );

  test("a profile the host cannot keep is said so under the heading, and nothing is written to it", async () => {
    const stored = JSON.stringify({ wander: false, mine: "kept" });
    const player = await openPlayer(
      browser,
      {
        storage: { [SETTINGS]: stored },
        profileUsable: false,
        dialog: [{ value: "/packs/a.pelupack.zip" }],
        packs: { "/packs/a.pelupack.zip": loads(testPack()) },
      },
      { viewport: { width: 260, height: 460 } },
    );
    const { page } = player;
    const note = page.locator(".panel-heading + .storage-note");
    await expect.poll(() => note.textContent()).toBe("設定資料夾無法讀寫，這次的設定不會保存。");
    expect(await note.getAttribute("role")).toBe("status");
    // A pack imported and a setting changed in this run stay in memory only.
    await page.getByRole("button", { name: "匯入 .pelupack.zip" }).click();
    await page.locator("section.panel").waitFor({ state: "detached" });
    await page.locator("section.stage").click({ button: "right" });
    await page.locator("label.setting-row", { hasText: "自動漫步" }).click();
    await expect
      .poll(() => page.locator("label.setting-row", { hasText: "自動漫步" }).locator("input").isChecked())
      .toBe(true);
    expect(await note.count()).toBe(1);
    const entries = await page.evaluate(() => ({ ...localStorage }));
    expect(entries).toEqual({ [SETTINGS]: stored });
    await player.close();
  });
});
