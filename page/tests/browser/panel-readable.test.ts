// The panel as a user reads and works it: text at a readable size, one visible checkbox, the heading
// and its × always in view, Esc, a first-start panel centred in its window and a shadow that ends
// inside the window.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium, openPlayer } from "./chromium";
import { fails } from "../support/fake-host";
import { testAction, testPack } from "../support/test-pack";
import { openPanel } from "./panel-rig";

let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// Every action, a missing sleeping sheet (its row's other note) and the autostart row.
const fullPack = testPack({ sleeping: null, custom_actions: [testAction("a", "loop", 1200), testAction("b")] });
const GONE = "/packs/gone.pelupack.zip";

// A first start whose stored pack is gone: the empty panel with the reason and the storage note.
function openEmptyPanel() {
  return openPlayer(
    browser,
    {
      storage: { "pelu-pet-player.last-pack-path": GONE },
      packs: { [GONE]: fails("找不到 PeluPack 檔案，請重新匯入。") },
    },
    { viewport: { width: 260, height: 460 } },
  );
}

// The font size of every element that holds text of its own, under `selector`, below `least`.
function smallTexts(page: Page, selector: string, least: number): Promise<string[]> {
  return page.evaluate(
    ({ selector, least }) =>
      [...document.querySelectorAll<HTMLElement>(`${selector}, ${selector} *`)]
        .filter((element) => [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent!.trim()))
        .map((element) => ({ text: element.textContent!.trim(), size: parseFloat(getComputedStyle(element).fontSize) }))
        .filter(({ size }) => size < least)
        .map(({ text, size }) => `${size}px: ${text}`),
    { selector, least },
  );
}

describe("reading the panel", () => {
  test("no text is below 12 px: the panel, an open list, the empty panel and the placeholder", async () => {
    const player = await openPanel(browser, fullPack);
    const { page } = player;
    await page.getByRole("combobox", { name: "動作 a 閒置多久後播放" }).click();
    expect(await smallTexts(page, "section.panel", 12)).toEqual([]);
    expect(await smallTexts(page, "[role=listbox]", 12)).toEqual([]);
    await player.close();

    const empty = await openEmptyPanel();
    await empty.page.locator(".error-message").waitFor();
    expect(await smallTexts(empty.page, "section.panel", 12)).toEqual([]);
    await empty.page.getByRole("button", { name: "收起設定" }).click();
    await empty.page.locator(".placeholder").waitFor();
    expect(await smallTexts(empty.page, ".placeholder", 12)).toEqual([]);
    await empty.close();
  });

  test("every checkbox is the same control, its unchecked box plain to see on the panel", async () => {
    const player = await openPanel(browser, fullPack);
    const boxes = await player.page.locator("section.panel").evaluate((panel) => {
      // Relative luminance and contrast as WCAG defines them.
      const luminance = (colour: string) => {
        const [r, g, b] = colour
          .match(/\d+(\.\d+)?/g)!
          .slice(0, 3)
          .map((c) => {
            const v = Number(c) / 255;
            return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
          });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const contrast = (a: string, b: string) => {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const background = getComputedStyle(panel).backgroundColor;
      const unchecked = [...panel.querySelectorAll<HTMLInputElement>("input[type=checkbox]")].filter(
        (box) => !box.checked && !box.disabled,
      );
      return {
        sizes: [
          ...new Set(
            [...panel.querySelectorAll("input[type=checkbox]")].map((box) => {
              const { width, height } = box.getBoundingClientRect();
              return `${width} × ${height}`;
            }),
          ),
        ],
        unchecked: unchecked.length,
        faint: unchecked.filter((box) => contrast(getComputedStyle(box).borderTopColor, background) < 3).length,
      };
    });
    expect(boxes.sizes).toEqual(["16 × 16"]);
    expect(boxes.unchecked).toBeGreaterThan(2);
    expect(boxes.faint).toBe(0);
    await player.close();
  });

  test("the heading and its × stay in view while the panel scrolls, and the × still closes it", async () => {
    const player = await openPanel(browser, fullPack);
    const { page } = player;
    const panel = page.locator("section.panel");
    await panel.evaluate((element) => (element.scrollTop = element.scrollHeight));
    const collapse = await page.locator(".panel-heading .icon-button").evaluate((button) => {
      const box = button.getBoundingClientRect();
      const panelBox = button.closest(".panel")!.getBoundingClientRect();
      const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return { inPanel: box.top >= panelBox.top && box.bottom <= panelBox.bottom, onTop: hit === button };
    });
    expect(collapse).toEqual({ inPanel: true, onTop: true });
    await page.getByRole("button", { name: "收起設定", exact: true }).first().click();
    await panel.waitFor({ state: "detached" });
    await player.close();
  });

  test("Esc closes the panel, after closing an open list first", async () => {
    const player = await openPanel(browser, fullPack);
    const { page } = player;
    await page.getByRole("combobox", { name: "動作 a 閒置多久後播放" }).click();
    await page.keyboard.press("Escape");
    await page.locator("[role=listbox]").waitFor({ state: "detached" });
    expect(await page.locator("section.panel").count()).toBe(1);
    await page.keyboard.press("Escape");
    await page.locator("section.panel").waitFor({ state: "detached" });
    await player.close();
  });
});

describe("the panel in its window", () => {
  // The card's rectangle grown by its shadow's reach, against the window.
  function reach(page: Page) {
    return page.locator("section.panel").evaluate((panel) => {
      const box = panel.getBoundingClientRect();
      const [x, y, blur, spread] = getComputedStyle(panel)
        .boxShadow.replace(/rgba?\([^)]*\)/, "")
        .match(/-?\d+(\.\d+)?px/g)!
        .map(parseFloat);
      const out = blur + (spread ?? 0);
      return {
        centre: { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) },
        inside:
          box.left + x - out >= 0 &&
          box.top + y - out >= 0 &&
          box.right + x + out <= innerWidth &&
          box.bottom + y + out <= innerHeight,
      };
    });
  }

  test("without a pack the panel is centred in its window, with or without a reason, its shadow inside", async () => {
    const player = await openPlayer(browser, {}, { viewport: { width: 260, height: 460 } });
    await player.page.locator("section.panel").waitFor();
    expect(await reach(player.page)).toEqual({ centre: { x: 130, y: 230 }, inside: true });
    await player.close();

    const failed = await openEmptyPanel();
    await failed.page.locator(".error-message").waitFor();
    expect(await reach(failed.page)).toEqual({ centre: { x: 130, y: 230 }, inside: true });
    await failed.close();
  });

  test("with a pack the scrolling panel's shadow ends inside the 260 × 650 window", async () => {
    const player = await openPanel(browser, fullPack);
    expect((await reach(player.page)).inside).toBe(true);
    await player.close();
  });
});
