import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium, openPlayer } from "./chromium";
import { loads } from "../support/fake-host";
import { sheet, testAction, testPack } from "../support/test-pack";
import { actionRow, DEFAULTS, openPanel, PACK_PATH, RECENT_PACKS_KEY, storedSettings } from "./panel-rig";

let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const onePack = testPack({ custom_actions: [testAction("a", "loop", 1200)] });
const TRIGGER_OFF = { onClick: false, idleAfterMinutes: 0, randomEveryMinutes: 0 };

async function choose(page: Page, list: string, option: string) {
  await page.getByRole("combobox", { name: list, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe("settings panel", () => {
  const rows: { name: string; change: (page: Page) => Promise<void>; stored: Record<string, unknown> }[] = [
    {
      name: "a click on the wander row's title turns wandering off",
      change: (page) => page.locator("label.setting-row strong", { hasText: "自動漫步" }).click(),
      stored: { wander: false },
    },
    {
      name: "the sleeping row",
      change: (page) => page.locator("label.setting-row", { hasText: "閒置時播放 sleeping" }).locator("input").click(),
      stored: { sleeping: false },
    },
    {
      name: "the walking row",
      change: (page) => page.locator("label.setting-row", { hasText: "漫步時使用 walking" }).click(),
      stored: { useWalking: false },
    },
    {
      name: "the dragging row",
      change: (page) => page.locator("label.setting-row", { hasText: "抓起時使用 dragging" }).click(),
      stored: { useDragging: false },
    },
    {
      name: "the sleep-after list",
      change: (page) => choose(page, "閒置多久後睡著", "5 分鐘"),
      stored: { sleepAfterMinutes: 5 },
    },
    {
      name: "the action's click checkbox creates its trigger entry",
      change: (page) => actionRow(page, "動作 a").locator("label.action-trigger-row").click(),
      stored: { actionTriggers: { a: { ...TRIGGER_OFF, onClick: true } } },
    },
    {
      name: "the action's idle list",
      change: (page) => choose(page, "動作 a 閒置多久後播放", "3 分鐘"),
      stored: { actionTriggers: { a: { ...TRIGGER_OFF, idleAfterMinutes: 3 } } },
    },
    {
      name: "the action's random list",
      change: (page) => choose(page, "動作 a 隨機間隔播放", "約 10 分鐘"),
      stored: { actionTriggers: { a: { ...TRIGGER_OFF, randomEveryMinutes: 10 } } },
    },
  ];

  test.each(rows)("$name is saved at once and stops the action being shown", async ({ change, stored }) => {
    const player = await openPanel(browser, onePack);
    const { page } = player;
    const play = actionRow(page, "動作 a").locator(".action-play-button");
    await play.click();
    await expect.poll(() => play.textContent()).toBe("停止");
    expect(await page.locator(".sprite").getAttribute("class")).toBe("sprite sprite-custom-action");

    await change(page);
    expect(await storedSettings(page)).toEqual({ ...DEFAULTS, ...stored });
    await expect.poll(() => play.textContent()).toBe("播放");
    expect(await page.locator(".sprite").getAttribute("class")).toBe("sprite sprite-idle");
    await player.close();
  });

  test("rows for missing sheets are dimmed and inert, and the stored switches come back with a full pack", async () => {
    const bare = testPack({
      sleeping: null,
      walking: null,
      dragging: null,
      custom_actions: [testAction("a", "loop", 1200)],
    });
    const full = "/packs/full.pelupack.zip";
    const player = await openPanel(browser, bare, { packs: { [full]: loads(onePack) }, dialog: [{ value: full }] });
    const { page } = player;
    const titles = ["閒置時播放 sleeping", "漫步時使用 walking", "抓起時使用 dragging"];
    for (const title of titles) {
      const row = page.locator("label.setting-row", { hasText: title });
      expect(await row.getAttribute("class"), title).toBe("setting-row setting-disabled");
      expect(await row.evaluate((element) => getComputedStyle(element).opacity), title).toBe("0.56");
      expect(await row.locator("input").isChecked(), title).toBe(false);
      await row.click({ force: true });
    }
    expect(await page.getByRole("combobox", { name: "閒置多久後睡著" }).isDisabled()).toBe(true);
    expect(await storedSettings(page)).toEqual(DEFAULTS);

    await page.getByRole("button", { name: "更換角色包" }).click();
    await page.locator("section.panel").waitFor({ state: "detached" });
    await page.locator("section.stage").click({ button: "right" });
    for (const title of titles) {
      const row = page.locator("label.setting-row", { hasText: title });
      expect(await row.getAttribute("class"), title).toBe("setting-row");
      expect(await row.locator("input").isChecked(), title).toBe(true);
    }
    expect(await page.getByRole("combobox", { name: "閒置多久後睡著" }).isDisabled()).toBe(false);
    await player.close();
  });

  test("play switches between actions and stop ends the one shown; a one-shot ends by itself", async () => {
    const actions = [testAction("a", "loop", 1200), testAction("b", "loop", 1200), testAction("c", "one-shot", 400)];
    const player = await openPanel(browser, testPack({ custom_actions: actions }));
    const { page } = player;
    const buttons = () => page.locator(".action-play-button").allTextContents();

    await actionRow(page, "動作 a").locator(".action-play-button").click();
    await expect.poll(buttons).toEqual(["停止", "播放", "播放"]);
    await actionRow(page, "動作 b").locator(".action-play-button").click();
    await expect.poll(buttons).toEqual(["播放", "停止", "播放"]);
    await actionRow(page, "動作 b").locator(".action-play-button").click();
    await expect.poll(buttons).toEqual(["播放", "播放", "播放"]);
    expect(await page.locator(".sprite").getAttribute("class")).toBe("sprite sprite-idle");

    await actionRow(page, "動作 c").locator(".action-play-button").click();
    await expect.poll(buttons).toEqual(["播放", "播放", "停止"]);
    await expect.poll(buttons, { timeout: 5000 }).toEqual(["播放", "播放", "播放"]);
    await player.close();
  });

  test("dragging the speed slider from 10 to 100 saves every value on the way, before the release", async () => {
    const player = await openPanel(browser, onePack);
    const { page } = player;
    const slider = page.locator(".speed-slider");
    const box = (await slider.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 1, y);
    await page.mouse.down();
    const seen: number[] = [];
    for (let x = box.x + 1; x <= box.x + box.width + 4; x += 2) {
      await page.mouse.move(x, y);
      const value = (await storedSettings(page)).wanderSpeedPercent as number;
      if (value !== seen.at(-1)) seen.push(value);
    }
    const held = await page.locator(".speed-setting-label").textContent();
    await page.mouse.up();
    expect(seen).toEqual([10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100]);
    expect(held).toBe("漫步速度100%");

    await page.locator("label.setting-row", { hasText: "自動漫步" }).click();
    expect(await slider.isDisabled()).toBe(true);
    expect(await page.locator(".speed-setting-label").textContent()).toBe("漫步速度100%");
    await player.close();
  });

  // 64 characters are the most a pack may give a name; letters without a space cannot wrap anywhere.
  const longNames = [
    { name: "64 Chinese characters", text: "長".repeat(64) },
    { name: "64 letters without a space", text: "W".repeat(64) },
  ];
  test.each(longNames)(
    "a name of $name is cut with an ellipsis and every control of its row stays inside",
    async ({ text }) => {
      const longAction = { ...testAction("a", "loop", 1200), display_name: text };
      const player = await openPanel(browser, testPack({ display_name: text, custom_actions: [longAction] }));
      const { page } = player;
      const title = await page.locator(".panel-heading").evaluate((heading) => {
        const h1 = heading.querySelector("h1")!;
        const collapse = heading.querySelector(".icon-button")!;
        return {
          narrow: h1.getBoundingClientRect().width <= 190,
          clear: h1.getBoundingClientRect().right <= collapse.getBoundingClientRect().left,
          cut: h1.scrollWidth > h1.clientWidth,
          overflow: getComputedStyle(h1).textOverflow,
        };
      });
      expect(title).toEqual({ narrow: true, clear: true, cut: true, overflow: "ellipsis" });

      const row = await actionRow(page, text).evaluate((row) => {
        const name = row.querySelector("strong")!;
        const play = row.querySelector(".action-play-button")!;
        const panel = row.closest(".panel")!.getBoundingClientRect();
        // Inside the panel's border and padding, which is inside the 260 px window.
        const inner = { left: panel.left + 15, right: panel.right - 15 };
        const outside = [...row.querySelectorAll("button, input")]
          .map((control) => ({ control, box: control.getBoundingClientRect() }))
          .filter(({ box }) => box.left < inner.left || box.right > inner.right || box.right > window.innerWidth)
          .map(
            ({ control, box }) =>
              `${control.getAttribute("aria-label") ?? control.textContent} at ${box.left}–${box.right}`,
          );
        return {
          cut: name.scrollWidth > name.clientWidth,
          overflow: getComputedStyle(name).textOverflow,
          clear: name.getBoundingClientRect().right <= play.getBoundingClientRect().left,
          outside,
        };
      });
      expect(row).toEqual({ cut: true, overflow: "ellipsis", clear: true, outside: [] });
      const panel = await page
        .locator("section.panel")
        .evaluate((element) => element.scrollWidth <= element.clientWidth);
      expect(panel).toBe(true);
      await player.close();
    },
  );

  test("without a pack the empty state's button opens the file dialog and loads the chosen pack", async () => {
    const chosen = "/packs/chosen.pelupack.zip";
    const player = await openPlayer(
      browser,
      { packs: { [chosen]: loads(testPack({ idle: sheet("chosen") })) }, dialog: [{ value: chosen }] },
      { viewport: { width: 260, height: 460 } },
    );
    const { page } = player;
    expect(await page.locator(".panel-heading h1").textContent()).toBe("先匯入角色包");
    await page.getByRole("button", { name: "匯入 .pelupack.zip" }).click();
    await page.locator("section.panel").waitFor({ state: "detached" });
    expect((await player.calls("dialog.open")).length).toBe(1);
    expect(await page.evaluate(() => localStorage.getItem("pelu-pet-player.last-pack-path"))).toBe(chosen);
    await player.close();
  });

  test("a recent pack loads at one click and then heads the list; a gone one is marked and cannot be chosen", async () => {
    const other = "/packs/other.pelupack.zip";
    const recent = [
      { path: PACK_PATH, name: "測試角色" },
      { path: "/packs/gone.pelupack.zip", name: "不見了" },
      { path: other, name: "另一個" },
    ];
    const player = await openPanel(browser, testPack(), {
      storage: { [RECENT_PACKS_KEY]: JSON.stringify(recent) },
      packs: { [other]: loads(testPack({ display_name: "另一個", idle: sheet("other") })) },
    });
    const { page } = player;
    const entries = page.locator(".recent-packs button");
    await page.locator(".recent-pack-missing").waitFor();
    expect(await entries.allInnerTexts()).toEqual([
      "測試角色\n使用中",
      "不見了\n找不到檔案 · gone.pelupack.zip",
      "另一個\nother.pelupack.zip",
    ]);
    expect(await entries.evaluateAll((buttons) => buttons.map((b) => (b as HTMLButtonElement).disabled))).toEqual([
      true,
      true,
      false,
    ]);

    await entries.nth(2).click();
    await page.locator("section.panel").waitFor({ state: "detached" });
    expect(await player.calls("pack.open")).toMatchObject([{ args: { path: PACK_PATH } }, { args: { path: other } }]);
    await page.locator("section.stage").click({ button: "right" });
    expect(await page.locator(".panel-heading h1").textContent()).toBe("另一個");
    expect(await entries.allInnerTexts()).toEqual([
      "另一個\n使用中",
      "測試角色\npanel.pelupack.zip",
      "不見了\n找不到檔案 · gone.pelupack.zip",
    ]);
    expect(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)!), RECENT_PACKS_KEY)).toEqual([
      { path: other, name: "另一個" },
      { path: PACK_PATH, name: "測試角色" },
      { path: "/packs/gone.pelupack.zip", name: "不見了" },
    ]);
    await player.close();
  });
});
