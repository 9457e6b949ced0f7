import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, monitor } from "../tests/support/fake-host";
import { nearestMonitor, pullBack } from "./layout";
import { recallToPointer, startMonitorWatch } from "./monitors";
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

describe("the reach rule", () => {
  const SEAM_LEFT = monitor(-1920, 0, 1920, 1080, 1, "seam-left");
  const cases: {
    name: string;
    monitors: Monitor[];
    corner: { x: number; y: number };
    size?: number;
    scale?: number;
    least: { x: number; y: number } | null;
    whole?: { x: number; y: number };
  }[] = [
    { name: "wholly on a monitor", monitors: [LEFT, RIGHT], corner: { x: 1676, y: 500 }, least: null },
    { name: "4 px over a monitor's right edge", monitors: [LEFT], corner: { x: 1700, y: 500 }, least: null },
    { name: "across a seam at x = −200", monitors: [SEAM_LEFT, LEFT], corner: { x: -200, y: 400 }, least: null },
    {
      name: "at −30 on a monitor at −21",
      monitors: [monitor(-21, 0, 1941, 1080)],
      corner: { x: -30, y: 300 },
      least: null,
    },
    { name: "48 px in view", monitors: [LEFT], corner: { x: 1872, y: 1080 - 48 }, least: null },
    {
      name: "47 px in view across",
      monitors: [LEFT],
      corner: { x: 1873, y: 500 },
      least: { x: 1872, y: 500 },
      whole: { x: 1688, y: 500 },
    },
    {
      name: "20 px in view below",
      monitors: [LEFT],
      corner: { x: 1000, y: 1060 },
      least: { x: 1000, y: 1032 },
      whole: { x: 1000, y: 848 },
    },
    {
      name: "its monitor removed",
      monitors: [LEFT],
      corner: { x: 2500, y: 400 },
      least: { x: 1872, y: 400 },
      whole: { x: 1688, y: 400 },
    },
    {
      name: "above two monitors: the nearest",
      monitors: [LEFT, RIGHT],
      corner: { x: 2100, y: -500 },
      least: { x: 2100, y: -176 },
      whole: { x: 2100, y: 8 },
    },
    {
      name: "at scale 2: 48 logical px, the monitor's logical bounds",
      monitors: [monitor(0, 0, 3840, 2160, 2)],
      corner: { x: 3830, y: 2000 },
      scale: 2,
      least: { x: 1872, y: 1000 },
      whole: { x: 1688, y: 848 },
    },
    {
      name: "a side shorter than 48 stays wholly in view",
      monitors: [LEFT],
      corner: { x: 1900, y: 500 },
      size: 30,
      least: { x: 1890, y: 500 },
      whole: { x: 1882, y: 500 },
    },
    { name: "no monitors", monitors: [], corner: { x: 5000, y: 5000 }, least: null },
  ];
  test.each(cases)("$name", ({ monitors, corner, size = 224, scale = 1, least, whole }) => {
    const extent = { width: size, height: size };
    expect(pullBack(monitors, corner, extent, scale, "least")).toEqual(least);
    expect(pullBack(monitors, corner, extent, scale, "whole")).toEqual(whole ?? least);
  });

  test("nearest: distance to the rectangle, ties to the first listed", () => {
    expect(nearestMonitor([LEFT, RIGHT], { x: 1920, y: 2000 })?.name).toBe("right");
    expect(nearestMonitor([LEFT, RIGHT], { x: 1919.5, y: 2000 })?.name).toBe("left");
    expect(nearestMonitor([RIGHT, LEFT], { x: 1919.5, y: 500 })?.name).toBe("left");
    expect(nearestMonitor([], { x: 0, y: 0 })).toBeNull();
  });
});

describe("the monitor watch", () => {
  const starts = [
    { name: "across a seam: left where it is", position: { x: 1850, y: 400 }, expected: [] },
    {
      name: "off every monitor: wholly into the nearest",
      position: { x: 3900, y: 400 },
      expected: [{ x: 3608, y: 400 }],
    },
  ];
  test.each(starts)("runs once at start: $name", async ({ position, expected }) => {
    const { host, controller } = setUp({ monitors: [LEFT, RIGHT], position });
    running.push(startMonitorWatch(controller));
    await settle();
    expect(host.argsOf("window.set_position")).toEqual(expected);
  });

  test("with the panel open, the open column is what must be in view", async () => {
    const { host, controller } = setUp({ monitors: [LEFT, RIGHT], position: { x: 100, y: 1050 }, panelOpen: true });
    running.push(startMonitorWatch(controller));
    await settle();
    host.monitorsChanged();
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([{ x: 100, y: 1080 - 650 - 8 }]);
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
