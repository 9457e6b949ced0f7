// Opens the player with a pack loaded and the settings panel shown, as a user would: the stored
// pack loads at start and a right click on the character opens the panel.
import type { Browser, Page } from "playwright-core";
import type { LoadedPack } from "../../src/pack";
import { openPlayer, type Player } from "./chromium";
import { loads, type FakeReply } from "../support/fake-host";

export const SETTINGS_KEY = "pelu-pet-player.settings.v1";
export const LAST_PACK_KEY = "pelu-pet-player.last-pack-path";
export const PACK_PATH = "/packs/panel.pelupack.zip";
export const RECENT_PACKS_KEY = "pelu-pet-player.recent-packs.v1";

export const DEFAULTS = {
  wander: true,
  wanderSpeedPercent: 10,
  sleeping: true,
  sleepAfterMinutes: 1,
  useWalking: true,
  useDragging: true,
  actionTriggers: {},
  paused: false,
  hideOnFullScreen: false,
};

export interface PanelOptions {
  settings?: Record<string, unknown>;
  // Further local storage entries.
  storage?: Record<string, string>;
  // More packs the file dialog can reach, by path, and the dialog's answers in turn.
  packs?: Record<string, FakeReply>;
  dialog?: FakeReply[];
  viewport?: { width: number; height: number };
  // Runs before the page's own script from the first panel opening on (the page is reloaded for it).
  initScript?: () => void;
}

export async function openPanel(browser: Browser, pack: LoadedPack, options: PanelOptions = {}): Promise<Player> {
  const storage: Record<string, string> = { ...options.storage, [LAST_PACK_KEY]: PACK_PATH };
  if (options.settings) storage[SETTINGS_KEY] = JSON.stringify(options.settings);
  const player = await openPlayer(
    browser,
    { storage, packs: { [PACK_PATH]: loads(pack), ...options.packs }, dialog: options.dialog },
    { viewport: options.viewport ?? { width: 260, height: 650 } },
  );
  if (options.initScript) {
    await player.page.addInitScript(options.initScript);
    await player.page.reload();
  }
  await player.page.locator(".sprite-idle").waitFor();
  await player.page.locator("section.stage").click({ button: "right" });
  await player.page.locator("section.panel .settings-list").waitFor();
  return player;
}

export function storedSettings(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), SETTINGS_KEY);
}

export function actionRow(page: Page, name: string) {
  return page.locator(".custom-action-row", { has: page.locator("strong", { hasText: name }) });
}
