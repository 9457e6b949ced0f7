import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { isPaused, startDesktop } from "./desktop";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, monitor, type FakeHostApi, type FakeHostConfig } from "../tests/support/fake-host";
import type { MenuItem } from "./shell";
import { LAST_PACK_PATH_KEY } from "./settings";
import { sleepCheck } from "./sleep";
import { testAction, testPack } from "../tests/support/test-pack";
import { triggerTick } from "./triggers";
import { canWander } from "./wander";

beforeEach(() => localStorage.clear());
// Menu events reach every page handler still registered: each test's integration ends with it.
const running: (() => void)[] = [];
afterEach(() => {
  for (const stop of running.splice(0)) stop();
});

const LEFT = monitor(0, 0, 1920, 1080, 1, "left");
// A taskbar along the bottom of the right monitor: its work area is 1040 high.
const RIGHT = {
  ...monitor(1920, 0, 1920, 1080, 1, "right"),
  workArea: { position: { x: 1920, y: 0 }, size: { width: 1920, height: 1040 } },
};

// A pet with a pack, panel closed, on the left of two monitors, desktop integration running.
function setUp(config: FakeHostConfig = {}) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  const host = installFakeHost({
    monitors: [LEFT, RIGHT],
    primary: 0,
    window: { x: 300, y: 300, scale: 1 },
    ...config,
  });
  const controller = new PlayerController({ clock });
  controller.pack = testPack({ custom_actions: [testAction("wave", "loop")] });
  running.push(startDesktop(controller));
  return { clock, host, controller };
}

const settle = () => new FakeClock().advance(0);

// The requests that carry the menu's choices out, in order.
const CARRIED = new Set([
  "window.show",
  "window.hide",
  "window.set_click_through",
  "window.cursor_position",
  "window.set_position",
  "window.close",
  "app.set_autostart",
]);

function carried(host: FakeHostApi, since: number) {
  return host.calls
    .slice(since)
    .filter((call) => CARRIED.has(call.cmd))
    .map((call) => (Object.keys(call.args).length ? { [call.cmd]: call.args } : call.cmd));
}

describe("the status-area menu", () => {
  test("start-up puts the icon there with the state of now, and reads the autostart entry", async () => {
    const { host, controller } = setUp({ autostart: true });
    await settle();
    expect(host.argsOf("app.set_status_menu")).toEqual([
      { hidden: false, paused: false, clickThrough: false, hideOnFullScreen: false, name: "測試角色" },
    ]);
    expect(controller.autostart).toBe(true);
  });

  const cases: {
    name: string;
    item: MenuItem;
    before?: (c: PlayerController, host: FakeHostApi) => void;
    state: (c: PlayerController) => unknown;
    expected: unknown;
    requests: unknown[];
  }[] = [
    { name: "hide", item: "toggle_visible", state: (c) => c.isHidden, expected: true, requests: ["window.hide"] },
    {
      name: "show",
      item: "toggle_visible",
      before: (c) => (c.isHidden = true),
      state: (c) => c.isHidden,
      expected: false,
      requests: ["window.show"],
    },
    {
      name: "settings while hidden: shown, panel open",
      item: "settings",
      before: (c) => (c.isHidden = true),
      state: (c) => [c.isHidden, c.panelOpen],
      expected: [false, true],
      requests: ["window.show"],
    },
    {
      name: "settings under click-through: the panel takes the pointer again",
      item: "settings",
      before: (c) => (c.clickThrough = true),
      state: (c) => [c.clickThrough, c.panelOpen],
      expected: [false, true],
      requests: [{ "window.set_click_through": { enabled: false } }],
    },
    {
      name: "recall to the middle of the work area under the pointer, then shown",
      item: "recall",
      before: (c, host) => {
        c.isHidden = true;
        host.pointer = { x: 3000, y: 100 };
      },
      state: (c) => c.isHidden,
      expected: false,
      // (1920 + (1920 − 224) / 2, (1040 − 224) / 2)
      requests: ["window.cursor_position", { "window.set_position": { x: 2768, y: 408 } }, "window.show"],
    },
    { name: "pause", item: "pause", state: (c) => c.settings.paused, expected: true, requests: [] },
    {
      name: "resume",
      item: "pause",
      before: (c) => c.updateSettings({ paused: true }),
      state: (c) => c.settings.paused,
      expected: false,
      requests: [],
    },
    {
      name: "click-through on",
      item: "click_through",
      state: (c) => c.clickThrough,
      expected: true,
      requests: [{ "window.set_click_through": { enabled: true } }],
    },
    {
      name: "click-through off",
      item: "click_through",
      before: (c) => (c.clickThrough = true),
      state: (c) => c.clickThrough,
      expected: false,
      requests: [{ "window.set_click_through": { enabled: false } }],
    },
    {
      name: "hide on full screen",
      item: "hide_on_full_screen",
      state: (c) => c.settings.hideOnFullScreen,
      expected: true,
      requests: [],
    },
    {
      name: "start at login",
      item: "autostart",
      state: (c) => c.autostart,
      expected: true,
      requests: [{ "app.set_autostart": { enabled: true } }],
    },
    {
      name: "no longer start at login",
      item: "autostart",
      before: (_c, host) => (host.autostartEntry = true),
      state: (c) => c.autostart,
      expected: false,
      requests: [{ "app.set_autostart": { enabled: false } }],
    },
  ];
  test.each(cases)("$name", async ({ item, before, state, expected, requests }) => {
    const { host, controller } = setUp();
    before?.(controller, host);
    if (item === "autostart") await controller.shell.desktop.autostart().then((v) => (controller.autostart = v));
    await settle();
    const since = host.calls.length;
    controller.playAction("wave", false);
    controller.isAsleep = true;
    host.menu(item);
    await settle();
    expect(state(controller)).toEqual(expected);
    expect(carried(host, since)).toEqual(requests);
    // Every choice is the user's doing: it wakes the pet and ends what it plays.
    expect([controller.isAsleep, controller.activeAction === null]).toEqual([false, true]);
    // The menu shows the new state at its next opening.
    expect(host.argsOf("app.set_status_menu").at(-1)).toEqual({
      hidden: controller.isHidden,
      paused: isPaused(controller),
      clickThrough: controller.clickThrough,
      hideOnFullScreen: controller.settings.hideOnFullScreen,
      name: "測試角色",
    });
  });

  test("a click-through the host does not carry out goes back to off", async () => {
    const { host, controller } = setUp({ failing: { "window.set_click_through": "X 錯誤" } });
    host.menu("click_through");
    await settle();
    expect(controller.clickThrough).toBe(false);
  });

  test("an autostart entry that cannot be written shows why in the panel, and the switch shows what is on disk", async () => {
    const { host, controller } = setUp({
      failing: { "app.set_autostart": "無法設定登入時自動啟動：Permission denied" },
    });
    controller.isHidden = true;
    host.menu("autostart");
    await settle();
    expect(controller.errorMessage).toBe("無法設定登入時自動啟動：Permission denied");
    expect(controller.autostart).toBe(false);
    expect({ panelOpen: controller.panelOpen, isHidden: controller.isHidden }).toEqual({
      panelOpen: true,
      isHidden: false,
    });
  });

  test("the menu's choice acts on the entry as it is on disk, not as the page last read it", async () => {
    const { host, controller } = setUp();
    host.menu("autostart");
    await settle();
    host.autostartEntry = false; // removed by hand: the menu showed it off
    host.menu("autostart");
    await settle();
    expect(host.argsOf("app.set_autostart")).toEqual([{ enabled: true }, { enabled: true }]);
    expect(controller.autostart).toBe(true);
  });

  test("the panel re-reads the entry each time it opens, since it may be removed by hand", async () => {
    const { host, controller } = setUp();
    host.menu("autostart");
    await settle();
    expect(controller.autostart).toBe(true);
    host.autostartEntry = false;
    controller.panelOpen = true;
    await settle();
    expect(controller.autostart).toBe(false);
  });
});

describe("hiding for full-screen windows", () => {
  type Step = boolean | MenuItem | "setting on" | "setting off";
  const cases: { name: string; setting: boolean; steps: Step[]; hidden: boolean[] }[] = [
    {
      name: "hidden while a full screen is active, back after",
      setting: true,
      steps: [true, false],
      hidden: [true, false],
    },
    { name: "the setting off: never hidden", setting: false, steps: [true, false], hidden: [false, false] },
    {
      name: "hidden by the user, it stays hidden after the full screen",
      setting: true,
      steps: ["toggle_visible", true, false],
      hidden: [true, true, true],
    },
    {
      name: "shown by the user during the full screen, it stays",
      setting: true,
      steps: [true, "toggle_visible", false],
      hidden: [true, false, false],
    },
    {
      name: "hidden by the user during the full screen, it stays hidden after",
      setting: true,
      steps: [true, "toggle_visible", "toggle_visible", false],
      hidden: [true, false, true, true],
    },
    {
      name: "the setting turned on during a full screen hides at once, off shows again",
      setting: false,
      steps: [true, "setting on", "setting off"],
      hidden: [false, true, false],
    },
  ];
  test.each(cases)("$name", async ({ setting, steps, hidden }) => {
    const { host, controller } = setUp();
    controller.updateSettings({ hideOnFullScreen: setting });
    await settle();
    const seen: boolean[] = [];
    for (const step of steps) {
      if (typeof step === "boolean") host.fullScreen(step);
      else if (step === "setting on") controller.updateSettings({ hideOnFullScreen: true });
      else if (step === "setting off") controller.updateSettings({ hideOnFullScreen: false });
      else host.menu(step);
      await settle();
      seen.push(controller.isHidden);
    }
    expect(seen).toEqual(hidden);
    // The window follows the state, one request per change.
    const requests = host.calls.filter((c) => c.cmd === "window.hide" || c.cmd === "window.show").map((c) => c.cmd);
    const changes = hidden.map((h, i) =>
      h !== (i === 0 ? false : hidden[i - 1]) ? (h ? "window.hide" : "window.show") : null,
    );
    expect(requests).toEqual(changes.filter(Boolean));
  });
});

describe("a second start of the program", () => {
  test("shows the hidden pet and calls it to the middle of the work area under the pointer, as the user's doing", async () => {
    const { host, controller } = setUp();
    await settle();
    expect(host.argsOf("window.listen")).toContainEqual({ event: "activated" });
    controller.isHidden = true;
    host.pointer = { x: 3000, y: 100 };
    await settle();
    controller.isAsleep = true;
    const since = host.calls.length;
    host.activate();
    await settle();
    expect({ hidden: controller.isHidden, asleep: controller.isAsleep }).toEqual({ hidden: false, asleep: false });
    // (1920 + (1920 − 224) / 2, (1040 − 224) / 2)
    expect(carried(host, since)).toEqual([
      "window.cursor_position",
      { "window.set_position": { x: 2768, y: 408 } },
      "window.show",
    ]);
  });

  test("one pet among several comes back to the place the host gives it, beside the others", async () => {
    const { host, controller } = setUp();
    controller.isHidden = true;
    await settle();
    const since = host.calls.length;
    host.activate({ x: 608, y: 408 });
    await settle();
    expect(controller.isHidden).toBe(false);
    expect(carried(host, since)).toEqual([{ "window.set_position": { x: 608, y: 408 } }, "window.show"]);
  });
});

describe("paused and hidden", () => {
  // Each of these would make the idle pet do something by itself.
  async function idlePet(state: "paused" | "hidden" | "neither") {
    const { clock, controller } = setUp();
    controller.updateSettings({ sleeping: true, sleepAfterMinutes: 1 });
    controller.updateTrigger("wave", { idleAfterMinutes: 1 });
    if (state === "paused") controller.updateSettings({ paused: true });
    if (state === "hidden") controller.isHidden = true;
    await clock.advance(61000);
    controller.activeAction = null;
    const wander = canWander(controller);
    sleepCheck(controller);
    const asleep = controller.isAsleep;
    controller.isAsleep = false;
    triggerTick(controller);
    return { wander, asleep, played: controller.activeAction !== null };
  }

  test.each([
    { state: "neither", expected: { wander: true, asleep: true, played: true } },
    { state: "paused", expected: { wander: false, asleep: false, played: false } },
    { state: "hidden", expected: { wander: false, asleep: false, played: false } },
  ] as const)("$state: wander, sleep, triggers", async ({ state, expected }) => {
    expect(await idlePet(state)).toEqual(expected);
  });

  test("a pet asleep when it is hidden is left asleep, not woken by the hidden checks", () => {
    const { controller } = setUp();
    controller.isAsleep = true;
    controller.isHidden = true;
    sleepCheck(controller);
    expect(controller.isAsleep).toBe(true);
  });

  test("a stored pause that is not exactly true does not pause", () => {
    const { controller } = setUp();
    controller.updateSettings({ paused: "yes" as unknown as boolean });
    expect(isPaused(controller)).toBe(false);
    expect(canWander(controller)).toBe(true);
  });
});

describe("against a host of the base contract", () => {
  test("no menu, no autostart, no events: the page goes on as before and asks for none of them", async () => {
    const { host, controller } = setUp({ baseContract: true });
    await settle();
    expect(controller.autostart).toBeNull();
    controller.updateSettings({ paused: true });
    controller.updateSettings({ paused: false });
    await settle();
    expect(host.calls.map((call) => call.cmd)).toEqual(["app.capabilities"]);
    expect(canWander(controller)).toBe(true);
    expect(controller.errorMessage).toBe("");
  });
});
