import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, monitor } from "../tests/support/fake-host";
import { LAST_PACK_PATH_KEY } from "./settings";
import { testPack } from "../tests/support/test-pack";
import { startWanderLoop, wanderDuration } from "./wander";

beforeEach(() => localStorage.clear());

// A pack loaded, panel closed; the loop started; wander moves observed with their monotonic times.
function setUp(position = { x: 848, y: 428 }) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  const host = installFakeHost();
  Object.assign(host.window, position);
  const controller = new PlayerController({ clock });
  controller.pack = testPack();
  const moves: { start: number; end?: number }[] = [];
  controller.subscribe((field) => {
    if (field !== "isWandering") return;
    if (controller.isWandering) moves.push({ start: clock.monotonic() });
    else moves[moves.length - 1].end = clock.monotonic();
  });
  const stop = startWanderLoop(controller);
  return { clock, host, controller, moves, stop };
}

describe("wanderDuration", () => {
  const cases: [unknown, number][] = [
    [10, 15000],
    [55, (1500 * 100) / 55],
    [100, 1500],
    [50, 3000],
    [0, 15000],
    [5, 15000],
    ["abc", 15000],
    ["40", 3750],
    [null, 15000],
    [150, 1500],
  ];
  test.each(cases)("speed %j lasts %d ms", (speed, expected) => {
    expect(wanderDuration(speed)).toBeCloseTo(expected, 6);
  });
});

describe("wander moves", () => {
  test("glides after 500 ms plus the drawn wait, eased, ending exactly on the rounded target", async () => {
    const { clock, host, controller, moves } = setUp();
    clock.scriptRandom(0, 0.25, 0.5); // wait 4000 ms; target x = 14 + 0.25 × 1668, y = 14 + 0.5 × 828
    await clock.advance(4499);
    expect(controller.isWandering).toBe(false);
    await clock.advance(1);
    expect(controller.isWandering).toBe(true);
    expect(controller.facingLeft).toBe(true);
    await clock.advance(16000);
    const positions = host.argsOf("window.set_position");
    expect(positions.at(-1)).toEqual({ x: 431, y: 428 });
    expect(moves[0]).toEqual({ start: 4500, end: expect.closeTo(4500 + 15000, -2) });
    // Eased: the first steps creep, the middle ones stride.
    const xs = positions.map((p) => p.x as number);
    const early = Math.abs(xs[1] - xs[0]);
    const middle = Math.abs(xs[Math.floor(xs.length / 2) + 1] - xs[Math.floor(xs.length / 2)]);
    expect(middle).toBeGreaterThan(early);
    expect(controller.facingLeft).toBe(true);
  });

  test("a short hop and a long move last the same time", async () => {
    const durations: number[] = [];
    for (const [x, r1] of [
      [20, 0.004],
      [20, 0.99],
    ]) {
      const { clock, controller, moves, stop } = setUp({ x, y: 20 });
      controller.updateSettings({ wanderSpeedPercent: 100 });
      clock.scriptRandom(0, r1, 0);
      await clock.advance(4500 + 2000);
      stop();
      durations.push(moves[0].end! - moves[0].start);
    }
    expect(Math.abs(durations[0] - durations[1])).toBeLessThanOrEqual(32);
    expect(durations[0]).toBeGreaterThanOrEqual(1500);
  });

  test("a monitor too small for the margins puts every target at its left and top edge plus 14", async () => {
    const { clock, host } = setUp({ x: 0, y: 0 });
    host.monitors = [monitor(0, 0, 240, 250)];
    clock.scriptRandom(0, 0.9, 0.9);
    await clock.advance(4500 + 16000);
    expect(host.argsOf("window.set_position").at(-1)).toEqual({ x: 14, y: 14 });
  });

  test("targets stay on the monitor that holds the window", async () => {
    const { clock, host } = setUp({ x: 2500, y: 100 });
    host.window.scale = 2;
    host.monitors = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 2560, 1440, 2)];
    for (const r of [0, 0.999]) {
      clock.scriptRandom(0, r, r);
      await clock.advance(4500 + 16000);
      const last = host.argsOf("window.set_position").at(-1) as { x: number; y: number };
      expect(last.x).toBeGreaterThanOrEqual(960 + 14);
      expect(last.x).toBeLessThanOrEqual(960 + 1280 - 224 - 14);
      expect(last.y).toBeLessThanOrEqual(720 - 224 - 14);
    }
  });

  const facing = [
    { name: "target a fraction left of the start", startX: 14.5, left: true },
    { name: "target at the start's x", startX: 14, left: false },
  ];
  test.each(facing)("$name", async ({ startX, left }) => {
    const { clock, controller } = setUp({ x: startX, y: 14 });
    controller.facingLeft = !left;
    clock.scriptRandom(0, 0, 0);
    await clock.advance(4500);
    expect(controller.facingLeft).toBe(left);
  });

  test("a drag during a move takes no further step", async () => {
    const { clock, host, controller } = setUp();
    clock.scriptRandom(0, 0, 0);
    await clock.advance(4500 + 3000);
    controller.isDragging = true;
    const steps = host.argsOf("window.set_position").length;
    await clock.advance(20000);
    expect(host.argsOf("window.set_position")).toHaveLength(steps);
    expect(controller.isWandering).toBe(false);
  });

  test("a failed step ends the move and the loop carries on", async () => {
    const { clock, host, controller, moves } = setUp();
    host.failing["window.set_position"] = "gone";
    clock.scriptRandom(0);
    await clock.advance(4500);
    expect(controller.isWandering).toBe(false);
    host.failing = {};
    clock.scriptRandom(0);
    await clock.advance(4500);
    expect(moves).toHaveLength(2);
  });

  test("opening the panel during the wait gives it up; after closing, a fresh wait follows the next poll", async () => {
    const { clock, controller, moves } = setUp();
    clock.scriptRandom(0.4); // 6000 ms
    await clock.advance(500 + 5000);
    controller.panelOpen = true;
    await clock.advance(3000);
    controller.panelOpen = false;
    clock.scriptRandom(0); // 4000 ms
    await clock.advance(4000);
    expect(moves).toHaveLength(0);
    await clock.advance(500);
    expect(moves).toHaveLength(1);
  });

  const still = [
    { name: "wander off", prepare: (c: PlayerController) => c.updateSettings({ wander: false }) },
    { name: "no pack", prepare: (c: PlayerController) => (c.pack = null) },
    { name: "asleep", prepare: (c: PlayerController) => (c.isAsleep = true) },
    { name: "an action shown", prepare: (c: PlayerController) => (c.activeAction = { id: "x", token: 1 }) },
  ];
  test.each(still)("$name: the window never moves by itself", async ({ prepare }) => {
    const { clock, host, controller } = setUp();
    prepare(controller);
    await clock.advance(60000);
    expect(host.argsOf("window.set_position")).toEqual([]);
  });

  test("stopping the loop ends a move and the loop never resumes", async () => {
    const { clock, host, controller, stop } = setUp();
    clock.scriptRandom(0, 0, 0);
    await clock.advance(4500 + 1000);
    stop();
    expect(controller.isWandering).toBe(false);
    const steps = host.argsOf("window.set_position").length;
    await clock.advance(60000);
    expect(host.argsOf("window.set_position")).toHaveLength(steps);
  });
});
