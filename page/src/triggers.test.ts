import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost } from "../tests/support/fake-host";
import type { LoadedPack } from "./pack";
import { LAST_PACK_PATH_KEY, type ActionTrigger } from "./settings";
import { startSleepCheck } from "./sleep";
import { startOneShotWatch } from "./sprite";
import { testAction, testPack } from "../tests/support/test-pack";
import { jitteredDelay, startTriggerScheduler } from "./triggers";

beforeEach(() => localStorage.clear());

const MINUTE = 60000;

// Panel closed, a pack with the given actions and triggers, the clocks running; every play recorded
// with the time since start.
function setUp(
  actions: { id: string; trigger?: Partial<ActionTrigger>; playback?: "loop" | "one-shot" }[],
  pack?: Partial<LoadedPack>,
) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  installFakeHost();
  const controller = new PlayerController({ clock });
  const started = clock.now();
  controller.pack = testPack({
    custom_actions: actions.map(({ id, playback }) => testAction(id, playback ?? "one-shot", 1000)),
    ...pack,
  });
  controller.settings = {
    ...controller.settings,
    actionTriggers: Object.fromEntries(actions.map(({ id, trigger }) => [id, trigger ?? {}])),
  };
  const plays: { id: string; at: number }[] = [];
  controller.subscribe((field) => {
    if (field === "activeAction" && controller.activeAction)
      plays.push({ id: controller.activeAction.id, at: clock.now() - started });
  });
  startOneShotWatch(controller);
  startSleepCheck(controller);
  startTriggerScheduler(controller);
  return { clock, controller, plays };
}

describe("jitteredDelay", () => {
  const cases: [number, number, number][] = [
    [2, 0, 90000],
    [2, 0.5, 120000],
    [2, 0.99999999, 150000],
    [30, 0, 1350000],
    [30, 0.99999999, 2250000],
    [0, 0.5, 60000],
    [2, 0.1234567, 97407],
  ];
  test.each(cases)("%d minutes with draw %d gives %d ms", (minutes, draw, expected) => {
    expect(jitteredDelay(minutes, () => draw)).toBe(expected);
  });
});

describe("idle triggers", () => {
  test("two actions idle after 1 minute: exactly one plays, once in the idle period", async () => {
    const { clock, plays } = setUp([
      { id: "a", trigger: { idleAfterMinutes: 1 } },
      { id: "b", trigger: { idleAfterMinutes: 1 } },
    ]);
    clock.fallbackDraw = 0.7;
    await clock.advance(MINUTE - 1);
    expect(plays).toEqual([]);
    await clock.advance(10 * MINUTE);
    expect(plays).toEqual([{ id: "b", at: MINUTE }]);
  });

  test("1 and 3 minutes: each plays once, at the first tick after its time", async () => {
    const { clock, plays } = setUp([
      { id: "a", trigger: { idleAfterMinutes: 1 } },
      { id: "b", trigger: { idleAfterMinutes: 3 } },
    ]);
    await clock.advance(20 * MINUTE);
    expect(plays).toEqual([
      { id: "a", at: MINUTE },
      { id: "b", at: 3 * MINUTE },
    ]);
  });

  test("activity starts a new idle period in which the trigger fires again", async () => {
    const { clock, controller, plays } = setUp([{ id: "a", trigger: { idleAfterMinutes: 1 } }]);
    await clock.advance(2 * MINUTE);
    controller.resetActivity();
    await clock.advance(2 * MINUTE);
    expect(plays.map((p) => p.at)).toEqual([MINUTE, 3 * MINUTE]);
  });

  test("an idle candidate beats a random one due in the same tick, which is rescheduled", async () => {
    const { clock, controller, plays } = setUp([
      { id: "r", trigger: { randomEveryMinutes: 2 } },
      { id: "i", trigger: { idleAfterMinutes: 1 } },
    ]);
    controller.randomSchedule.set("r", { minutes: 2, at: controller.lastActivityAt + MINUTE });
    clock.scriptRandom(0, 0); // the reschedule of r, then the pick
    await clock.advance(MINUTE);
    expect(plays).toEqual([{ id: "i", at: MINUTE }]);
    expect(controller.randomSchedule.get("r")).toEqual({ minutes: 2, at: controller.lastActivityAt + MINUTE + 90000 });
  });
});

describe("random triggers", () => {
  test("every 2 minutes: first due a jittered delay after its entry, then again after each play", async () => {
    const { clock, plays } = setUp([{ id: "r", trigger: { randomEveryMinutes: 2 } }]);
    clock.scriptRandom(0, 0.99999999, 0); // entry at 1 s: +90 s; at 91 s the reschedule: +150 s; the pick
    await clock.advance(10 * MINUTE);
    expect(plays.slice(0, 2).map((p) => p.at)).toEqual([91000, 241000]);
  });

  test("due during a wander move plays at the first tick after the move", async () => {
    const { clock, controller, plays } = setUp([{ id: "r", trigger: { randomEveryMinutes: 2 } }]);
    clock.scriptRandom(0); // due at 91 s
    await clock.advance(80000);
    controller.isWandering = true;
    await clock.advance(20000);
    expect(plays).toEqual([]);
    controller.isWandering = false;
    await clock.advance(1000);
    expect(plays).toEqual([{ id: "r", at: 101000 }]);
  });

  test("a changed interval makes a fresh entry; switching it off removes the entry", async () => {
    const { clock, controller } = setUp([{ id: "r", trigger: { randomEveryMinutes: 2 } }]);
    clock.scriptRandom(0, 0);
    await clock.advance(1000);
    controller.updateTrigger("r", { randomEveryMinutes: 30 });
    await clock.advance(1000);
    expect(controller.randomSchedule.get("r")).toEqual({ minutes: 30, at: controller.lastActivityAt + 1000 + 1350000 });
    controller.updateTrigger("r", { randomEveryMinutes: 0 });
    await clock.advance(1000);
    expect(controller.randomSchedule.has("r")).toBe(false);
  });
});

describe("what holds the triggers back", () => {
  const cases = [
    { name: "the panel open", hold: (c: PlayerController) => (c.panelOpen = true) },
    { name: "a drag", hold: (c: PlayerController) => (c.isDragging = true) },
    { name: "a loop action shown", hold: (c: PlayerController) => c.playAction("loop", false) },
  ];
  test.each(cases)("$name: nothing fires and nothing sleeps", async ({ hold }) => {
    const { clock, controller, plays } = setUp([
      { id: "loop", playback: "loop" },
      { id: "i", trigger: { idleAfterMinutes: 1, randomEveryMinutes: 2 } },
    ]);
    hold(controller);
    await clock.advance(10 * MINUTE);
    expect(plays.filter((p) => p.id === "i")).toEqual([]);
    expect(controller.isAsleep).toBe(false);
    expect(controller.randomSchedule.size).toBe(0);
  });
});

describe("sleep", () => {
  test("asleep at the first tick a minute after the last activity; a click's reset wakes it", async () => {
    const { clock, controller } = setUp([]);
    await clock.advance(MINUTE - 1);
    expect(controller.isAsleep).toBe(false);
    await clock.advance(1);
    expect(controller.isAsleep).toBe(true);
    controller.resetActivity();
    expect(controller.isAsleep).toBe(false);
  });

  test("a stored 7 minutes is used unchanged", async () => {
    const { clock, controller } = setUp([]);
    controller.settings = { ...controller.settings, sleepAfterMinutes: 7 };
    await clock.advance(7 * MINUTE - 1000);
    expect(controller.isAsleep).toBe(false);
    await clock.advance(1000);
    expect(controller.isAsleep).toBe(true);
  });

  const never = [
    { name: "a pack without a sleeping sheet", pack: { sleeping: null }, settings: {} },
    { name: "the setting off", pack: {}, settings: { sleeping: false } },
  ];
  test.each(never)("$name: never asleep", async ({ pack, settings }) => {
    const { clock, controller } = setUp([], pack);
    controller.settings = { ...controller.settings, ...settings };
    await clock.advance(5 * MINUTE);
    expect(controller.isAsleep).toBe(false);
  });

  test("switching sleep off wakes the character at once", async () => {
    const { clock, controller } = setUp([]);
    await clock.advance(2 * MINUTE);
    expect(controller.isAsleep).toBe(true);
    controller.settings = { ...controller.settings, sleeping: false };
    expect(controller.isAsleep).toBe(false);
  });

  test("an idle-triggered action does not count as activity: sleep follows right after it", async () => {
    const { clock, controller, plays } = setUp([{ id: "a", trigger: { idleAfterMinutes: 1 } }]);
    await clock.advance(MINUTE);
    expect(plays).toHaveLength(1);
    expect(controller.isAsleep).toBe(false);
    await clock.advance(1000);
    expect(controller.activeAction).toBeNull();
    await clock.advance(1000);
    expect(controller.isAsleep).toBe(true);
  });
});
