// The page against hosts of either contract: it asks what a host offers, once and first, and from
// then on asks only for that; no failure text decides anything.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { BRIDGE_NAMES } from "../../src/shell/bridge-names.generated";
import { launchChromium, openPlayer, type Player } from "./chromium";
import { loads, type FakeHostConfig } from "../support/fake-host";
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

const host = (extra: FakeHostConfig): FakeHostConfig => ({
  storage: { [LAST_PACK]: "/stored.zip", [SETTINGS]: JSON.stringify({ wander: true, sleepAfterMinutes: 1 }) },
  packs: {
    "/stored.zip": loads(testPack({ custom_actions: [testAction("wave", "one-shot", 1000)] })),
    "/chosen.zip": loads(testPack({ display_name: "匯入的角色" })),
  },
  dialog: [{ value: "/chosen.zip" }],
  ...extra,
});

// What a user does in a few minutes: the stored pack shows, the pet wanders and falls asleep, is
// dragged, gets the panel, changes a setting, imports a pack, and closes the panel.
async function useForAWhile(player: Player): Promise<void> {
  const { page } = player;
  await page.locator(".sprite-idle").waitFor();
  await page.clock.runFor(90_000);
  await page.mouse.move(112, 112);
  await page.mouse.down();
  await page.mouse.move(130, 112);
  await expect.poll(async () => (await player.calls("window.start_dragging")).length).toBe(1);
  await page.evaluate(() => (window as any).__fakeHost.move(700, 300));
  await page.clock.runFor(300);
  await page.mouse.up();
  await page.locator("section.stage").click({ button: "right" });
  await page.locator("section.panel .settings-list").waitFor();
  await page.locator("section.panel input[type=checkbox]").first().click();
  await page.locator(".panel button.secondary-button").click();
  await expect.poll(() => page.locator("section.stage").getAttribute("aria-label")).toBe("匯入的角色 桌面夥伴");
  await page.locator("section.stage").click({ button: "right" });
  await page.locator("section.panel .settings-list").waitFor();
  await page.locator("section.stage").click({ button: "right" });
  await expect.poll(() => page.locator("section.panel").count()).toBe(0);
  await page.clock.runFor(10_000);
}

// A subscription counts by its event, the one argument that makes `window.listen` newer or not.
const asked = async (player: Player) =>
  (await player.calls()).map((call) => (call.cmd === "window.listen" ? `window.listen:${call.args.event}` : call.cmd));

describe("what the page asks", () => {
  test("of a host of the base contract: the base contract's requests and app.capabilities, nothing else", async () => {
    const player = await openPlayer(browser, host({ baseContract: true }), {
      clockAt: START,
      viewport: { width: 260, height: 650 },
    });
    await useForAWhile(player);
    const commands = await asked(player);
    expect(commands[0]).toBe("app.capabilities");
    expect(commands.filter((cmd) => cmd === "app.capabilities")).toHaveLength(1);
    expect(new Set(commands)).toEqual(
      new Set([
        "app.capabilities",
        "load_pack_from_path",
        "window.set_size",
        "window.set_position",
        "window.outer_position",
        "window.scale_factor",
        "window.available_monitors",
        "window.start_dragging",
        "window.listen:moved",
        "window.unlisten",
        "dialog.open",
      ]),
    );
    await player.close();
  });

  test("of a newer host: what it offers, and nothing newer before app.capabilities", async () => {
    const player = await openPlayer(browser, host({}), { clockAt: START, viewport: { width: 260, height: 650 } });
    await useForAWhile(player);
    const commands = await asked(player);
    const newer = new Set<string>(BRIDGE_NAMES.newerOperations);
    const firstNewer = commands.findIndex((cmd) => newer.has(cmd) || /^window\.listen:(?!moved$)/.test(cmd));
    expect(commands[firstNewer]).toBe("app.capabilities");
    expect(commands.filter((cmd) => cmd === "app.capabilities")).toHaveLength(1);
    for (const cmd of ["pack.open", "recovery_notice", "app.set_status_menu", "window.listen:full_screen"])
      expect(commands).toContain(cmd);
    expect(commands).not.toContain("load_pack_from_path");
    await player.close();
  });
});

describe("a host of the base contract that words an unknown command its own way", () => {
  test("the stored pack loads, an import works, and its failure text shows nowhere", async () => {
    const player = await openPlayer(browser, host({ baseContract: true, unknownCommandPrefix: "unknown command: " }), {
      clockAt: START,
      viewport: { width: 260, height: 650 },
    });
    const { page } = player;
    const shown = () => page.locator("body").innerText();
    await page.locator(".sprite-idle").waitFor();
    expect(await page.locator("section.stage").getAttribute("aria-label")).toBe("測試角色 桌面夥伴");
    expect(await page.locator("section.panel").count()).toBe(0);
    await page.locator("section.stage").click({ button: "right" });
    await page.locator("section.panel .settings-list").waitFor();
    expect(await shown()).not.toContain("unknown command");
    await page.locator(".panel button.secondary-button").click();
    await expect.poll(() => page.locator("section.stage").getAttribute("aria-label")).toBe("匯入的角色 桌面夥伴");
    expect(await page.locator("section.panel").count()).toBe(0);
    expect(await page.evaluate((key) => localStorage.getItem(key), LAST_PACK)).toBe("/chosen.zip");
    await page.locator("section.stage").click({ button: "right" });
    await page.locator("section.panel .settings-list").waitFor();
    expect(await page.locator(".error-message").count()).toBe(0);
    expect(await shown()).not.toContain("unknown command");
    await player.close();
  });
});
