import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, monitor } from "../tests/support/fake-host";
import { keepOnMonitors, nearestMonitor, recallToPointer, startMonitorWatch } from "./monitors";
import type { Monitor } from "./shell";
import { LAST_PACK_PATH_KEY } from "./settings";
import { testPack } from "../tests/support/test-pack";
import { startWanderLoop } from "./wander";

beforeEach(() => localStorage.clear());
// Events reach every subscription still open: each test's watches end with it.
const running: (() => void)[] = [];
afterEach(() => {
  for (const stop of running.splice(0)) stop();
});

const LEFT = monitor(0, 0, 1920, 1080, 1, "left");
const RIGHT = monitor(1920, 0, 1920, 1080, 1, "right");

function setUp({
  monitors,
  position,
  scale = 1,
  panelOpen = false,
  baseContract = false,
}: {
  monitors: Monitor[];
  position: { x: number; y: number };
  scale?: number;
  panelOpen?: boolean;
  baseContract?: boolean;
}) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  const host = installFakeHost({
    monitors,
    primary: monitors.length ? 0 : null,
    window: { ...position, scale },
    baseContract,
  });
  const controller = new PlayerController({ clock });
  controller.pack = testPack();
  controller.panelOpen = panelOpen;
  return { clock, host, controller };
}

const settle = () => new FakeClock().advance(0);

describe("keepOnMonitors", () => {
  const cases: {
    name: string;
    monitors: Monitor[];
    position: { x: number; y: number };
    scale?: number;
    panelOpen?: boolean;
    expected: { x: number; y: number } | null;
  }[] = [
    {
      name: "wholly on a monitor: left alone",
      monitors: [LEFT, RIGHT],
      position: { x: 1900 - 224, y: 500 },
      expected: null,
    },
    {
      name: "touching the right edge is still inside",
      monitors: [LEFT],
      position: { x: 1920 - 224, y: 1080 - 224 },
      expected: null,
    },
    {
      name: "its monitor removed: into the nearest, 8 inside",
      monitors: [LEFT],
      position: { x: 2500, y: 400 },
      expected: { x: 1688, y: 400 },
    },
    {
      name: "across two monitors: into the one its centre is on",
      monitors: [LEFT, RIGHT],
      position: { x: 1850, y: 400 },
      expected: { x: 1928, y: 400 },
    },
    {
      name: "above every monitor",
      monitors: [LEFT, RIGHT],
      position: { x: 2100, y: -500 },
      expected: { x: 2100, y: 8 },
    },
    {
      name: "a monitor at scale 2: its logical bounds",
      monitors: [monitor(0, 0, 3840, 2160, 2)],
      position: { x: 3800, y: 2000 },
      scale: 2,
      expected: { x: 1920 - 224 - 8, y: 1080 - 224 - 8 },
    },
    {
      name: "the open panel's size",
      monitors: [LEFT],
      position: { x: 100, y: 600 },
      panelOpen: true,
      expected: { x: 100, y: 1080 - 650 - 8 },
    },
    { name: "no monitors: left alone", monitors: [], position: { x: 5000, y: 5000 }, expected: null },
  ];
  test.each(cases)("$name", async ({ monitors, position, scale, panelOpen, expected }) => {
    const { host, controller } = setUp({ monitors, position, scale, panelOpen });
    await keepOnMonitors(controller);
    expect(host.argsOf("window.set_position")).toEqual(expected ? [expected] : []);
  });

  test("nearest: distance to the rectangle, ties to the first listed", () => {
    expect(nearestMonitor([LEFT, RIGHT], { x: 1920, y: 2000 })?.name).toBe("right");
    expect(nearestMonitor([LEFT, RIGHT], { x: 1919.5, y: 2000 })?.name).toBe("left");
    expect(nearestMonitor([RIGHT, LEFT], { x: 1919.5, y: 500 })?.name).toBe("left");
    expect(nearestMonitor([], { x: 0, y: 0 })).toBeNull();
  });
});

describe("the monitor watch", () => {
  test("runs once at start: a pet off every monitor is placed", async () => {
    const { host, controller } = setUp({ monitors: [LEFT], position: { x: 2500, y: 400 } });
    running.push(startMonitorWatch(controller));
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([{ x: 1688, y: 400 }]);
  });

  test("the pet's monitor unplugged: one placement for a burst of changes", async () => {
    const { host, controller } = setUp({ monitors: [LEFT, RIGHT], position: { x: 2500, y: 400 } });
    running.push(startMonitorWatch(controller));
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([]);
    host.monitors = [LEFT];
    host.monitorsChanged();
    host.monitorsChanged();
    host.monitorsChanged();
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([{ x: 1688, y: 400 }]);
  });

  test("a wandering pet whose monitor goes away stops and is placed", async () => {
    const { clock, host, controller } = setUp({ monitors: [LEFT, RIGHT], position: { x: 2000, y: 400 } });
    running.push(startMonitorWatch(controller));
    running.push(startWanderLoop(controller));
    clock.scriptRandom(0, 0.9, 0.5); // a glide to the right monitor's right part
    await clock.advance(4500 + 1000);
    expect(controller.isWandering).toBe(true);
    host.monitors = [LEFT];
    host.monitorsChanged();
    await clock.advance(64);
    expect(controller.isWandering).toBe(false);
    const placed = host.argsOf("window.set_position").at(-1);
    await clock.advance(2000);
    // Nothing after the placement: the glide does not pull the window back towards its old target.
    expect(host.argsOf("window.set_position").at(-1)).toBe(placed);
    expect(placed!.x).toBeLessThanOrEqual(1688);
  });

  test("a host without the event: placed once at start, nothing else asked", async () => {
    const { host, controller } = setUp({ monitors: [LEFT], position: { x: 300, y: 300 }, baseContract: true });
    running.push(startMonitorWatch(controller));
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([]);
    expect(host.calls.filter((c) => c.cmd === "window.listen")).toEqual([]);
  });
});

describe("recallToPointer", () => {
  const cases: {
    name: string;
    pointer: { x: number; y: number };
    panelOpen?: boolean;
    expected: { x: number; y: number };
  }[] = [
    {
      name: "the pointer's monitor, the middle of its work area",
      pointer: { x: 2000, y: 10 },
      expected: { x: 2768, y: 408 },
    },
    {
      name: "the open panel, centred, top margin kept",
      pointer: { x: 10, y: 10 },
      panelOpen: true,
      expected: { x: 830, y: 195 },
    },
    { name: "a pointer off every monitor: the primary", pointer: { x: -500, y: 10 }, expected: { x: 848, y: 408 } },
  ];
  test.each(cases)("$name", async ({ pointer, panelOpen, expected }) => {
    const taskbar = (m: Monitor): Monitor => ({
      ...m,
      workArea: { position: m.position, size: { width: 1920, height: 1040 } },
    });
    const { host, controller } = setUp({
      monitors: [taskbar(LEFT), taskbar(RIGHT)],
      position: { x: 300, y: 300 },
      panelOpen,
    });
    host.pointer = pointer;
    await recallToPointer(controller);
    expect(host.argsOf("window.set_position")).toEqual([expected]);
  });
});
