import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, monitor } from "../tests/support/fake-host";
import { layoutWindow, roundHalfUp, startWindowSizing } from "./layout";
import { LAST_PACK_PATH_KEY } from "./settings";
import { testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

function setUp(withPack: boolean) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const host = installFakeHost();
  const controller = new PlayerController({ clock: new FakeClock() });
  if (withPack) controller.pack = testPack();
  controller.panelOpen = true;
  return { host, controller };
}

describe("placing the open window", () => {
  const primary = monitor(0, 0, 1920, 1080);
  const cases = [
    {
      name: "pulled up and left at scale 1",
      corner: [1700, 500],
      scale: 1,
      monitors: [primary],
      pack: true,
      expected: { x: 1652, y: 422 },
    },
    {
      name: "the same at scale 1.5",
      corner: [2640, 900],
      scale: 1.5,
      monitors: [monitor(0, 0, 2880, 1620, 1.5)],
      pack: true,
      expected: { x: 1652, y: 422 },
    },
    {
      name: "a window well inside moves only to keep its stage where it was",
      corner: [300, 200],
      scale: 1,
      monitors: [primary],
      pack: true,
      expected: { x: 282, y: 196 },
    },
    {
      name: "without a pack the column is centred on the compact window",
      corner: [848, 428],
      scale: 1,
      monitors: [primary],
      pack: false,
      expected: { x: 830, y: 310 },
    },
    {
      name: "without a pack the column is shorter",
      corner: [1700, 900],
      scale: 1,
      monitors: [primary],
      pack: false,
      expected: { x: 1652, y: 612 },
    },
    {
      name: "a monitor left of the primary one keeps negative bounds",
      corner: [-200, -50],
      scale: 1,
      monitors: [primary, monitor(-1280, 0, 1280, 1024)],
      pack: true,
      expected: { x: -268, y: 8 },
    },
    {
      name: "a centre on no monitor uses the primary one",
      corner: [5000, 5000],
      scale: 1,
      monitors: [primary],
      pack: true,
      expected: { x: 1652, y: 422 },
    },
    {
      name: "a monitor reporting scale 0 uses the window's",
      corner: [2640, 900],
      scale: 1.5,
      monitors: [monitor(0, 0, 2880, 1620, 0)],
      pack: true,
      expected: { x: 1652, y: 422 },
    },
    {
      name: "a monitor narrower than the window keeps the left margin",
      corner: [100, 100],
      scale: 1,
      monitors: [monitor(0, 0, 250, 1080)],
      pack: true,
      expected: { x: 8, y: 96 },
    },
    {
      name: "the first of overlapping monitors wins",
      corner: [200, 100],
      scale: 1,
      monitors: [monitor(0, 0, 400, 1080), primary],
      pack: true,
      expected: { x: 132, y: 96 },
    },
    {
      name: "a corner of −2.5 rounds to −2",
      corner: [-20, 0],
      scale: 1,
      monitors: [monitor(-10.5, 0, 1280, 1080)],
      pack: false,
      expected: { x: -2, y: 8 },
    },
  ];
  test.each(cases)("$name", async ({ corner, scale, monitors, pack, expected }) => {
    const { host, controller } = setUp(pack);
    Object.assign(host.window, { x: corner[0], y: corner[1] });
    host.window.scale = scale;
    host.monitors = monitors;
    host.primary = monitors[0];
    await layoutWindow(controller);
    expect(host.argsOf("window.set_size")).toEqual([{ width: 260, height: pack ? 650 : 460 }]);
    expect(host.argsOf("window.set_position")).toEqual([expected]);
  });

  test("halves round towards positive infinity", () => {
    expect([-2.5, -2.4, -0.5, 0.5, 2.5, 1651.5].map(roundHalfUp)).toEqual([-2, -2, 0, 1, 3, 1652]);
  });
});

describe("shell failures end the sequence silently", () => {
  const cases = [
    { name: "set size", failing: "window.set_size", sizes: 1, positions: 0 },
    { name: "outer position", failing: "window.outer_position", sizes: 0, positions: 0 },
    { name: "scale factor", failing: "window.scale_factor", sizes: 0, positions: 0 },
    {
      name: "monitor list, no primary either",
      failing: "window.available_monitors",
      sizes: 1,
      positions: 0,
      primary: null,
    },
    { name: "monitor list, with a primary", failing: "window.available_monitors", sizes: 1, positions: 1 },
  ];
  test.each(cases)("$name", async ({ failing, sizes, positions, primary }) => {
    const { host, controller } = setUp(true);
    Object.assign(host.window, { x: 5000, y: 5000 });
    if (primary === null) host.primary = null;
    host.failing[failing] = "boom";
    await expect(layoutWindow(controller)).resolves.toBeUndefined();
    expect(host.calls.filter((call) => call.cmd === "window.set_size")).toHaveLength(sizes);
    expect(host.argsOf("window.set_position")).toHaveLength(positions);
  });
});

describe("closing the panel", () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  function sized(corner: { x: number; y: number }) {
    const { host, controller } = setUp(true);
    controller.panelOpen = false;
    Object.assign(host.window, corner);
    startWindowSizing(controller);
    return { host, controller };
  }

  test("puts the pet back exactly where it was before the panel opened near the bottom-right corner", async () => {
    const { host, controller } = sized({ x: 1650, y: 800 });
    await settle();
    controller.panelOpen = true;
    await settle();
    controller.panelOpen = false;
    await settle();
    expect(host.argsOf("window.set_position")).toEqual([
      { x: 1632, y: 422 },
      { x: 1650, y: 800 },
    ]);
  });

  test("a quick open and close ends compact, where it was", async () => {
    const { host, controller } = sized({ x: 1650, y: 800 });
    await settle();
    controller.panelOpen = true;
    await Promise.resolve();
    await Promise.resolve();
    controller.panelOpen = false;
    await settle();
    expect(host.argsOf("window.set_size").at(-1)).toEqual({ width: 224, height: 224 });
    expect(host.argsOf("window.set_position").at(-1)).toEqual({ x: 1650, y: 800 });
    expect(host.window).toMatchObject({ x: 1650, y: 800, width: 224, height: 224 });
  });

  // The stage is drawn 18 px right of and 4 px below the open window's corner.
  const moved = [
    {
      name: "the stage's place becomes the compact window's",
      movedTo: { x: 500, y: 300 },
      expected: { x: 518, y: 304 },
    },
    { name: "kept within reach", movedTo: { x: 1890, y: 300 }, expected: { x: 1872, y: 304 } },
  ];
  test.each(moved)("after the window moved while open: $name", async ({ movedTo, expected }) => {
    const { host, controller } = sized({ x: 300, y: 200 });
    await settle();
    controller.panelOpen = true;
    await settle();
    controller.relocations += 1;
    host.move(movedTo.x, movedTo.y);
    controller.panelOpen = false;
    await settle();
    expect(host.argsOf("window.set_position").at(-1)).toEqual(expected);
  });

  test("with no opening to go back to, closing never moves the window", async () => {
    const { host, controller } = setUp(false);
    controller.panelOpen = false;
    Object.assign(host.window, { x: 1800, y: 1000 });
    startWindowSizing(controller);
    await settle();
    controller.pack = testPack();
    await settle();
    expect(host.argsOf("window.set_size")).toEqual([
      { width: 224, height: 224 },
      { width: 224, height: 224 },
    ]);
    expect(host.argsOf("window.set_position")).toEqual([]);
  });
});
