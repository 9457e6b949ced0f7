// Pictures of the panel as the user sees it, with the sample pack's own sheets, kept for a look by eye
// (text legible, nothing clipped, no missing glyphs); the test itself checks that no text is cut.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import type { LoadedPack } from "../../src/pack";
import { launchChromium, openPlayer } from "./chromium";
import { openPanel, PACK_PATH, RECENT_PACKS_KEY } from "./panel-rig";

const pageDist = resolve(process.env.PELU_PAGE_DIST ?? "../build/page-dist");
const shotDir = resolve(process.env.PELU_SCREENSHOT_DIR ?? join(pageDist, "../panel-screenshots"));
const checker = resolve(pageDist, "../bin/pelupack-check");
const samplePack = resolve("../samples/pelu-sample.pelupack.zip");

let browser: Browser;
let sample: LoadedPack;

beforeAll(async () => {
  sample = JSON.parse(execFileSync(checker, ["--json", samplePack], { encoding: "utf8", maxBuffer: 64 << 20 }));
  mkdirSync(shotDir, { recursive: true });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// Texts of the panel and of an open list that are wider than their box, and boxes outside the window.
function clippedTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const boxes = document.querySelectorAll<HTMLElement>(
      "section.panel :is(h1, p, strong, small, span, button, label), [role=listbox] [role=option]",
    );
    for (const box of boxes) {
      if (box.scrollWidth > box.clientWidth + 1) found.push(`cut: ${box.textContent}`);
      const rect = box.getBoundingClientRect();
      if (rect.left < 0 || rect.right > window.innerWidth) found.push(`off the window: ${box.textContent}`);
    }
    return found;
  });
}

async function shoot(page: Page, name: string) {
  await page.screenshot({ path: join(shotDir, `${name}.png`) });
  expect(await clippedTexts(page), name).toEqual([]);
}

describe("panel screenshots", () => {
  test("without a pack, 260 × 460", async () => {
    const player = await openPlayer(browser, {}, { viewport: { width: 260, height: 460 } });
    await player.page.locator("section.panel .empty-state").waitFor();
    await shoot(player.page, "panel-empty-260x460");
    await player.page.locator("section.panel").evaluate((panel) => (panel.scrollTop = panel.scrollHeight));
    await shoot(player.page, "panel-empty-260x460-end");
    await player.close();
  });

  test("with the sample pack, 260 × 650, top and end, and with a list open", async () => {
    const player = await openPanel(browser, sample);
    const { page } = player;
    await shoot(page, "panel-sample-260x650");
    await page.locator("section.panel").evaluate((panel) => (panel.scrollTop = panel.scrollHeight));
    await shoot(page, "panel-sample-260x650-end");
    await page.getByRole("combobox", { name: "跳舞 隨機間隔播放" }).click();
    await page.getByRole("option", { name: "約 10 分鐘" }).hover();
    await shoot(page, "panel-sample-260x650-list-open");
    await page.keyboard.press("Escape");
    await page.locator("section.panel").evaluate((panel) => (panel.scrollTop = 0));
    await page.getByRole("combobox", { name: "閒置多久後睡著" }).focus();
    await page.keyboard.press("ArrowDown");
    await shoot(page, "panel-sample-260x650-sleep-list-keyboard");
    await player.close();
  });

  test("with packs used before, the end of the panel", async () => {
    const recent = [
      { path: PACK_PATH, name: sample.display_name },
      { path: "/home/user/角色/小雲.pelupack.zip", name: "小雲" },
      { path: "/media/usb/小冰.pelupack.zip", name: "小冰" },
      { path: "/home/user/.local/share/com.pelu.PetPlayer/packs/cat.pelupack.zip", name: "cat" },
    ];
    const player = await openPanel(browser, sample, {
      storage: { [RECENT_PACKS_KEY]: JSON.stringify(recent) },
      packs: { [recent[1].path]: { value: sample }, [recent[3].path]: { value: sample } },
    });
    const { page } = player;
    await page.locator(".recent-pack-missing").waitFor();
    await page.locator("section.panel").evaluate((panel) => (panel.scrollTop = panel.scrollHeight));
    await shoot(page, "panel-sample-260x650-recent");
    await player.close();
  });

  test("without a pack, the stored one gone, with packs used before, 260 × 460", async () => {
    const gone = "/home/user/角色/pelu-sample.pelupack.zip";
    const recent = [
      { path: gone, name: sample.display_name },
      { path: "/home/user/角色/小雲.pelupack.zip", name: "小雲" },
    ];
    const player = await openPlayer(
      browser,
      {
        storage: { "pelu-pet-player.last-pack-path": gone, [RECENT_PACKS_KEY]: JSON.stringify(recent) },
        packs: { [recent[1].path]: { value: sample } },
      },
      { viewport: { width: 260, height: 460 } },
    );
    await player.page.locator(".recent-pack-missing").waitFor();
    await shoot(player.page, "panel-empty-260x460-recent");
    await player.page.locator("section.panel").evaluate((panel) => (panel.scrollTop = panel.scrollHeight));
    await shoot(player.page, "panel-empty-260x460-recent-end");
    await player.close();
  });
});
