import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium, openPlayer, type OpenOptions } from "./chromium";
import { fails, loads, type FakeHostConfig } from "../support/fake-host";
import { testAction, testPack } from "../support/test-pack";

const LAST_PACK = "pelu-pet-player.last-pack-path";
const SETTINGS = "pelu-pet-player.settings.v1";
const START = Date.UTC(2026, 5, 1, 8, 0, 0);
let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// A newer host that leaves the drawing of the character to the page's style engine.
const PAGE_DRAWS_SPRITE: Partial<FakeHostConfig> = {
  withoutOperations: ["sprite.show", "sprite.hide", "sprite.stage"],
};

const withPack = (settings: object = { wander: false }, extra: Partial<FakeHostConfig> = {}): FakeHostConfig => ({
  storage: { [LAST_PACK]: "/p.zip", [SETTINGS]: JSON.stringify(settings) },
  packs: {
    "/p.zip": loads(
      testPack({ custom_actions: [testAction("wave", "one-shot", 1000), testAction("spin", "loop", 2000)] }),
    ),
  },
  ...extra,
});

async function start(config: FakeHostConfig, options: OpenOptions = {}) {
  const player = await openPlayer(browser, config, { clockAt: START, ...options });
  // Attached, not visible: without a pack the open panel takes the stage's place.
  await player.page.locator(".sprite").waitFor({ state: "attached" });
  return player;
}

const spriteClass = (page: Page) => page.locator(".sprite").getAttribute("class");
const stage = (page: Page) => page.locator("section.stage");

describe("importing", () => {
  const cases = [
    { name: "a pack that loads closes the panel", dialog: [{ value: "/chosen.zip" }], error: null, panel: 0 },
    {
      name: "a pack that fails shows the loader's text and the file",
      dialog: [{ value: "/broken.zip" }],
      error: "manifest.json 缺少欄位：display_name",
      file: "/broken.zip",
      panel: 1,
    },
    {
      name: "a failing dialog shows its text",
      dialog: [{ error: "portal gone" }],
      error: "無法開啟檔案選擇器：portal gone",
      panel: 1,
    },
    { name: "cancelling changes nothing", dialog: [{ value: null }], error: null, panel: 1 },
  ];
  test.each(cases)("$name", async ({ dialog, error, file, panel }) => {
    const player = await start(
      {
        dialog,
        packs: { "/chosen.zip": loads(testPack()), "/broken.zip": fails("manifest.json 缺少欄位：display_name") },
      },
      { viewport: { width: 260, height: 460 } },
    );
    const { page } = player;
    await page.locator(".panel button.primary-button").click();
    await expect.poll(async () => (await player.calls("dialog.open")).length).toBe(1);
    expect((await player.calls("dialog.open"))[0].args).toEqual({
      title: "匯入 PeluPack",
      multiple: false,
      filters: [{ name: "PeluPack 角色包", extensions: ["zip"] }],
      // no pack loaded yet: the dialog opens among the characters that come with the program
      folder: "/usr/share/pelu-pet-player/packs",
    });
    await expect.poll(() => page.locator("section.panel").count()).toBe(panel);
    if (error === null) expect(await page.locator(".error-message").count()).toBe(0);
    else expect(await page.locator(".error-message").evaluate((p) => p.firstChild!.textContent)).toBe(error);
    expect(await page.locator(".error-message .error-path").allTextContents()).toEqual(file ? [`檔案：${file}`] : []);
    if (panel === 0) {
      expect(await page.evaluate((key) => localStorage.getItem(key), LAST_PACK)).toBe("/chosen.zip");
      expect((await player.calls("window.set_size")).at(-1)?.args).toEqual({ width: 224, height: 224 });
    }
    await player.close();
  });
});

describe("handling the character", () => {
  test("a press moved more than 5 px starts a native drag that settles 220 ms after the last move", async () => {
    const player = await start(withPack());
    const { page } = player;
    await page.mouse.move(112, 112);
    await page.mouse.down();
    await page.mouse.move(115, 112);
    expect(await player.calls("window.start_dragging")).toEqual([]);
    await page.mouse.move(118, 112);
    await expect.poll(async () => (await player.calls("window.start_dragging")).length).toBe(1);
    expect(await spriteClass(page)).toBe("sprite sprite-dragging");
    for (const x of [900, 950, 1000]) {
      await page.evaluate((px) => (window as any).__fakeHost.move(px, 400), x);
      await page.clock.runFor(100);
    }
    await page.clock.runFor(119);
    expect(await spriteClass(page)).toBe("sprite sprite-dragging");
    await page.clock.runFor(1);
    await expect.poll(() => spriteClass(page)).toBe("sprite sprite-idle");
    expect(await page.evaluate(() => (window as any).__fakeHost.listeners())).toBe(0);
    // The release and the click that close the gesture change nothing more.
    await page.mouse.up();
    expect(await spriteClass(page)).toBe("sprite sprite-idle");
    await player.close();
  });

  test("a click plays a click-triggered action; a click on it stops it", async () => {
    const player = await start(withPack({ wander: false, actionTriggers: { spin: { onClick: true } } }));
    const { page } = player;
    await stage(page).click();
    expect(await spriteClass(page)).toBe("sprite sprite-custom-action");
    await page.clock.runFor(60000);
    expect(await spriteClass(page)).toBe("sprite sprite-custom-action");
    await stage(page).click();
    expect(await spriteClass(page)).toBe("sprite sprite-idle");
    await player.close();
  });

  test("right clicks open and close the panel, with the window sized each time", async () => {
    const player = await start(withPack(), { viewport: { width: 260, height: 650 } });
    const { page } = player;
    await stage(page).click({ button: "right" });
    await page.locator("section.panel").waitFor();
    expect(await page.locator("main").getAttribute("class")).toBe("player player-open");
    await expect.poll(async () => (await player.calls("window.set_position")).length).toBe(1);
    await stage(page).click({ button: "right" });
    await expect.poll(() => page.locator("section.panel").count()).toBe(0);
    await expect
      .poll(async () => (await player.calls("window.set_size")).map((call) => call.args))
      .toEqual([
        { width: 224, height: 224 },
        { width: 224, height: 224 },
        { width: 260, height: 650 },
        { width: 224, height: 224 },
      ]);
    // Opened with the stage kept where it was, then put back exactly.
    await expect
      .poll(async () => (await player.calls("window.set_position")).map((call) => call.args))
      .toEqual([
        { x: 830, y: 422 },
        { x: 848, y: 428 },
      ]);
    await player.close();
  });
});

describe("life of its own", () => {
  test("wandering left glides to the target with the walking sheet mirrored", async () => {
    // Every draw 0: a wait of 4000 ms and the target (14, 14), left of the start.
    const player = await start(withPack({ wander: true, wanderSpeedPercent: 100 }), { random: [0] });
    const { page } = player;
    await page.clock.runFor(4500 + 500);
    expect(await spriteClass(page)).toBe("sprite sprite-walking");
    expect(await page.locator(".sprite").evaluate((element) => (element as HTMLElement).style.transform)).toBe(
      "scaleX(-1)",
    );
    await page.clock.runFor(1500);
    await expect.poll(() => spriteClass(page)).toBe("sprite sprite-idle");
    const positions = (await player.calls("window.set_position")).map((call) => call.args);
    expect(positions.length).toBeGreaterThan(10);
    expect(positions.at(-1)).toEqual({ x: 14, y: 14 });
    expect(await page.locator(".sprite").evaluate((element) => (element as HTMLElement).style.transform)).toBe("");
    await player.close();
  });

  test("falls asleep after the chosen minutes and wakes on a click", async () => {
    const player = await start(withPack({ wander: false, sleepAfterMinutes: 3 }));
    const { page } = player;
    await page.clock.runFor(3 * 60000 - 1000);
    expect(await spriteClass(page)).toBe("sprite sprite-idle");
    await page.clock.runFor(1000);
    expect(await spriteClass(page)).toBe("sprite sprite-sleeping");
    await stage(page).click();
    expect(await spriteClass(page)).toBe("sprite sprite-idle");
    await player.close();
  });
});

describe("frames", () => {
  // Pauses every animation of the sprite at `time` ms and reads which frame (1 to 16) shows, or the
  // raw background position when it is not exactly on a cell.
  async function frameAt(page: Page, time: number): Promise<number | string> {
    const position = await page.locator(".sprite").evaluate((element, t) => {
      for (const animation of element.getAnimations()) {
        animation.pause();
        animation.currentTime = t;
      }
      return getComputedStyle(element).backgroundPosition;
    }, time);
    const steps = position.split(" ").map((part) => parseFloat(part) / (100 / 3));
    if (steps.some((step) => Math.abs(step - Math.round(step)) > 0.0001 || step < -0.0001 || step > 3.0001))
      return position;
    const [column, row] = steps.map(Math.round);
    return row * 4 + column + 1;
  }
  const cell = (column: number, row: number) => row * 4 + column + 1;

  test("a 3000 ms loop shows frames 1 to 16 for 187.5 ms each, then frame 1 again", async () => {
    const player = await start(withPack(undefined, PAGE_DRAWS_SPRITE));
    const expectations: [number, number][] = [
      [0, cell(0, 0)],
      [187, cell(0, 0)],
      [188, cell(1, 0)],
      [700, cell(3, 0)],
      [750, cell(0, 1)],
      [1600, cell(0, 2)],
      [2999, cell(3, 3)],
      [3000, cell(0, 0)],
      [3190, cell(1, 0)],
    ];
    for (const [time, expected] of expectations)
      expect([time, await frameAt(player.page, time)]).toEqual([time, expected]);
    await player.close();
  });

  test("a 1000 ms one-shot shows 16 frames of 62.5 ms, holds the last, then the idle sheet returns at frame 1", async () => {
    const player = await start(
      withPack({ wander: false, actionTriggers: { wave: { onClick: true } } }, PAGE_DRAWS_SPRITE),
    );
    const { page } = player;
    await stage(page).click();
    expect(await spriteClass(page)).toBe("sprite sprite-custom-action sprite-once");
    const expectations: [number, number][] = [
      [0, cell(0, 0)],
      [63, cell(1, 0)],
      [250, cell(0, 1)],
      [812, cell(0, 3)],
      [999, cell(3, 3)],
      [1000, cell(3, 3)],
      [5000, cell(3, 3)],
    ];
    for (const [time, expected] of expectations) expect([time, await frameAt(page, time)]).toEqual([time, expected]);
    await page.clock.runFor(1000);
    expect(await spriteClass(page)).toBe("sprite sprite-idle");
    expect(await frameAt(page, 0)).toBe(cell(0, 0));
    await player.close();
  });
});

describe("a host that draws the character", () => {
  // The host centres the character in its 160 px box on the stage it is sent, so what it is sent must be
  // where the page lays the stage out, in the compact window and above the open panel.
  test("hears where the stage lies after each change of layout; the element paints nothing and steps not", async () => {
    const player = await start(withPack());
    const { page } = player;
    const stageBox = () =>
      stage(page).evaluate((element) => {
        const { left, top, width, height } = element.getBoundingClientRect();
        return { x: left, y: top, width, height };
      });
    const lastStage = async () => (await player.calls("sprite.stage")).at(-1)?.args;
    await expect.poll(lastStage).toEqual({ x: 0, y: 0, width: 224, height: 224 });
    await stage(page).click({ button: "right" });
    await expect.poll(() => page.locator("section.panel").count()).toBe(1);
    await expect.poll(lastStage).toEqual(await stageBox());
    expect((await stageBox()).x).toBeGreaterThan(0);
    const painting = await page
      .locator(".sprite")
      .evaluate((element) => [getComputedStyle(element).backgroundImage, element.getAnimations().length]);
    expect(painting).toEqual(["none", 0]);
    await player.close();
  });
});

describe("hidden from the status-area menu", () => {
  test("the stepped animation stands still while hidden and runs again when shown", async () => {
    const player = await start(withPack(undefined, PAGE_DRAWS_SPRITE));
    const { page } = player;
    const playState = () => page.locator(".sprite").evaluate((el) => getComputedStyle(el).animationPlayState);
    expect(await playState()).toMatch(/^running(, running)*$/);
    await page.evaluate(() => (window as any).__peluShellEvent("menu", { item: "toggle_visible" }));
    await expect.poll(playState).toMatch(/^paused(, paused)*$/);
    // This host has no window.hide: the page asked, was refused, and goes on.
    expect((await player.calls("window.hide")).length).toBe(1);
    await page.evaluate(() => (window as any).__peluShellEvent("menu", { item: "toggle_visible" }));
    await expect.poll(playState).toMatch(/^running(, running)*$/);
    await player.close();
  });
});
