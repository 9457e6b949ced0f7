import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./chromium";
import { testAction, testPack } from "../support/test-pack";
import { openPanel, storedSettings } from "./panel-rig";

let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const twoActions = testPack({ custom_actions: [testAction("a", "loop", 1200), testAction("b", "loop", 1200)] });

// Keeps a live count of the listeners on the document and the window, by type and phase.
function countListeners(): void {
  const live: { target: EventTarget; type: string; listener: unknown; capture: boolean }[] = [];
  const captureOf = (options?: boolean | EventListenerOptions) =>
    typeof options === "boolean" ? options : Boolean(options?.capture);
  for (const target of [document, window] as EventTarget[]) {
    const add = target.addEventListener.bind(target);
    const remove = target.removeEventListener.bind(target);
    target.addEventListener = (type: string, listener: any, options?: boolean | AddEventListenerOptions) => {
      const capture = captureOf(options);
      if (!live.some((l) => l.target === target && l.type === type && l.listener === listener && l.capture === capture))
        live.push({ target, type, listener, capture });
      add(type, listener, options);
    };
    target.removeEventListener = (type: string, listener: any, options?: boolean | EventListenerOptions) => {
      const capture = captureOf(options);
      const at = live.findIndex(
        (l) => l.target === target && l.type === type && l.listener === listener && l.capture === capture,
      );
      if (at >= 0) live.splice(at, 1);
      remove(type, listener, options);
    };
  }
  (window as any).__listeners = () => {
    const count = (target: EventTarget, type: string, capture: boolean) =>
      live.filter((l) => l.target === target && l.type === type && l.capture === capture).length;
    return {
      documentPointerDownCapture: count(document, "pointerdown", true),
      documentScrollCapture: count(document, "scroll", true),
      windowResize: count(window, "resize", false) + count(window, "resize", true),
    };
  };
}

type Counts = { documentPointerDownCapture: number; documentScrollCapture: number; windowResize: number };
const listeners = (page: Page): Promise<Counts> => page.evaluate(() => (window as any).__listeners());

const listbox = (page: Page) => page.locator("[role=listbox]");

async function rect(page: Page, selector: string) {
  return page.locator(selector).evaluate((element) => element.getBoundingClientRect().toJSON());
}

describe("choice lists in the panel", () => {
  test("every list opens inside the window, clear of its button, and follows a scroll of the panel and a resize", async () => {
    const player = await openPanel(browser, twoActions);
    const { page } = player;
    const names = [
      "閒置多久後睡著",
      "動作 a 閒置多久後播放",
      "動作 a 隨機間隔播放",
      "動作 b 閒置多久後播放",
      "動作 b 隨機間隔播放",
    ];
    for (const name of names) {
      const button = page.getByRole("combobox", { name, exact: true });
      await button.scrollIntoViewIfNeeded();
      await button.click();
      const list = await listbox(page).evaluate((element) => ({
        parent: element.parentElement === document.body,
        position: getComputedStyle(element).position,
        ...element.getBoundingClientRect().toJSON(),
      }));
      const own = await button.evaluate((element) => element.getBoundingClientRect().toJSON());
      expect(list.parent && list.position === "fixed", name).toBe(true);
      expect(list.left >= 8 && list.right <= 260 - 8 && list.top >= 8 && list.bottom <= 650 - 8, `${name} inside`).toBe(
        true,
      );
      expect(list.bottom <= own.top || list.top >= own.bottom, `${name} clear of its button`).toBe(true);
      await page.keyboard.press("Escape");
    }

    // Scrolling the panel by 10 px moves the open list by as much, still above its button.
    await page.locator("section.panel").evaluate((panel) => (panel.scrollTop = 0));
    await page.getByRole("combobox", { name: "閒置多久後睡著" }).click();
    const before = await rect(page, "[role=listbox]");
    await page.locator("section.panel").evaluate((panel) => (panel.scrollTop = 10));
    await expect.poll(async () => (await rect(page, "[role=listbox]")).top).toBe(before.top - 10);

    // A narrower window pulls the open list back inside its right edge.
    await page.setViewportSize({ width: 220, height: 650 });
    await expect.poll(async () => (await rect(page, "[role=listbox]")).right).toBe(220 - 8);
    await player.close();
  });

  test("the three listeners come with the open list and go with it, however it closes", async () => {
    const player = await openPanel(browser, twoActions, { initScript: countListeners });
    const { page } = player;
    const button = page.getByRole("combobox", { name: "閒置多久後睡著" });
    const closings: { name: string; close: () => Promise<void> }[] = [
      { name: "Escape", close: () => page.keyboard.press("Escape") },
      { name: "Enter", close: () => page.keyboard.press("Enter") },
      { name: "a click on an option", close: () => page.getByRole("option", { name: "3 分鐘" }).click() },
      { name: "a click on the button", close: () => button.click() },
      { name: "a press outside", close: () => page.locator(".panel-heading h1").click() },
      { name: "Tab away", close: () => page.keyboard.press("Tab") },
    ];
    const idle = await listeners(page);
    for (const { name, close } of closings) {
      await button.click();
      await listbox(page).waitFor();
      expect(await listeners(page), `${name}: open`).toEqual({
        documentPointerDownCapture: idle.documentPointerDownCapture + 1,
        documentScrollCapture: idle.documentScrollCapture + 1,
        windowResize: idle.windowResize + 1,
      });
      await close();
      await listbox(page).waitFor({ state: "detached" });
      expect(await listeners(page), `${name}: closed`).toEqual(idle);
    }
    // Collapsing the panel with a list open takes the list and its listeners away too.
    await button.click();
    await page.locator("section.stage").click({ button: "right" });
    await listbox(page).waitFor({ state: "detached" });
    expect(await listeners(page)).toEqual(idle);
    await player.close();
  });

  test("the keyboard opens, walks, wraps, chooses and closes while the focus stays on the button", async () => {
    const player = await openPanel(browser, twoActions, { settings: { sleepAfterMinutes: 1 } });
    const { page } = player;
    const button = page.getByRole("combobox", { name: "閒置多久後睡著" });
    await button.focus();
    const panelScroll = () => page.locator("section.panel").evaluate((panel) => panel.scrollTop);
    const optionIds = await (async () => {
      await page.keyboard.press("ArrowDown");
      const ids = await page.locator("[role=option]").evaluateAll((options) => options.map((o) => o.id));
      await page.keyboard.press("Escape");
      return ids;
    })();

    const highlighted = async () => {
      if ((await button.getAttribute("aria-expanded")) === "false") return "closed";
      const id = await button.getAttribute("aria-activedescendant");
      const active = await page.locator(".setting-select-option.is-active").getAttribute("id");
      return id === active ? optionIds.indexOf(id!) : `activedescendant ${id} but is-active ${active}`;
    };
    const steps: [string, number | "closed"][] = [
      ["ArrowDown", 0],
      ["ArrowUp", 3],
      ["ArrowDown", 0],
      ["End", 3],
      ["Home", 0],
      ["ArrowDown", 1],
      ["ArrowDown", 2],
      ["Enter", "closed"],
      [" ", 2],
      ["ArrowDown", 3],
      ["Escape", "closed"],
      ["ArrowUp", 2],
      [" ", "closed"],
    ];
    // Every key the control handles has its default action suppressed, so the panel never scrolls.
    const scrollBefore = await panelScroll();
    for (const [index, [key, expected]] of steps.entries()) {
      await page.keyboard.press(key === " " ? "Space" : key);
      const step = `step ${index + 1}: ${JSON.stringify(key)}`;
      expect(await highlighted(), step).toBe(expected);
      expect(await panelScroll(), step).toBe(scrollBefore);
    }
    expect((await storedSettings(page)).sleepAfterMinutes).toBe(5);
    expect(await button.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await button.textContent()).toBe("5 分鐘");

    // Home, End and Escape on a closed list are left to the page: End scrolls the panel, Escape closes it.
    for (const key of ["Home", "End"]) {
      await page.keyboard.press(key);
      expect(await highlighted(), `closed ${key}`).toBe("closed");
    }
    await expect.poll(panelScroll).toBeGreaterThan(scrollBefore);
    await page.keyboard.press("Escape");
    await page.locator("section.panel").waitFor({ state: "detached" });
    await player.close();
  });

  test("in a window too low for the whole list, the highlighted option is scrolled into view by the least amount", async () => {
    const player = await openPanel(browser, twoActions, { viewport: { width: 260, height: 170 } });
    const { page } = player;
    await page.getByRole("combobox", { name: "動作 a 閒置多久後播放", exact: true }).focus();
    await page.keyboard.press("ArrowDown");
    // Where the highlighted option lies against the list's visible area, in whole pixels.
    const view = () =>
      listbox(page).evaluate((list) => {
        const active = list.querySelector<HTMLElement>(".is-active")!.getBoundingClientRect();
        const top = list.getBoundingClientRect().top + list.clientTop;
        const bottom = top + list.clientHeight;
        return {
          scrollTop: list.scrollTop,
          canScroll: list.scrollHeight - list.clientHeight,
          fromTop: Math.round(active.top - top),
          toBottom: Math.round(bottom - active.bottom),
        };
      });
    const opened = await view();
    expect(opened.canScroll).toBeGreaterThan(30);
    expect(opened.scrollTop).toBe(0);
    // "top" and "bottom": scrolled just enough to bring the option's edge to that edge of the list.
    const steps: [string, "top" | "bottom" | "unscrolled"][] = [
      ["End", "bottom"],
      ["ArrowUp", "unscrolled"],
      ["Home", "top"],
      ["ArrowDown", "unscrolled"],
      ["ArrowUp", "unscrolled"],
      ["ArrowUp", "bottom"],
    ];
    let before = opened;
    for (const [key, where] of steps) {
      await page.keyboard.press(key);
      const now = await view();
      expect(now.fromTop >= 0 && now.toBottom >= 0, `${key}: option inside the list`).toBe(true);
      if (where === "top") expect(now.fromTop, key).toBe(0);
      if (where === "bottom") expect(now.toBottom, key).toBe(0);
      if (where === "unscrolled") expect(now.scrollTop, key).toBe(before.scrollTop);
      before = now;
    }
    await player.close();
  });

  test("the pointer highlights an option on entering it", async () => {
    const player = await openPanel(browser, twoActions);
    const { page } = player;
    const button = page.getByRole("combobox", { name: "動作 a 隨機間隔播放" });
    await button.scrollIntoViewIfNeeded();
    await button.click();
    const option = page.getByRole("option", { name: "約 15 分鐘" });
    await option.hover();
    expect(await option.getAttribute("class")).toBe("setting-select-option is-active");
    expect(await button.getAttribute("aria-activedescendant")).toBe(await option.getAttribute("id"));
    expect(await page.locator("[role=option][aria-selected=true]").textContent()).toBe("關閉");
    await player.close();
  });

  test("a disabled list can't be opened", async () => {
    const player = await openPanel(browser, twoActions, { settings: { sleeping: false } });
    const { page } = player;
    const button = page.getByRole("combobox", { name: "閒置多久後睡著" });
    expect(await button.isDisabled()).toBe(true);
    await button.click({ force: true });
    expect(await listbox(page).count()).toBe(0);
    expect(await button.getAttribute("aria-expanded")).toBe("false");
    await player.close();
  });
});
