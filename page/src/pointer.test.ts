import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost } from "../tests/support/fake-host";
import {
  endDrag,
  handleStageClick,
  handleStageContextMenu,
  handleStagePointerDown,
  handleStagePointerMove,
} from "./pointer";
import { LAST_PACK_PATH_KEY } from "./settings";
import { testAction, testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

function setUp() {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  const host = installFakeHost();
  const controller = new PlayerController({ clock });
  controller.pack = testPack({ custom_actions: [testAction("wave"), testAction("jump"), testAction("spin")] });
  return { clock, host, controller };
}

const at = (clientX: number, clientY: number, button = 0) => ({ button, clientX, clientY });

async function startDrag(controller: PlayerController, clock: FakeClock) {
  handleStagePointerDown(controller, at(100, 100));
  handleStagePointerMove(controller, at(106, 100));
  await clock.advance(0);
}

describe("press and move", () => {
  const cases = [
    { name: "5 px across is still a click", move: at(105, 100), drags: false },
    { name: "5 px down is still a click", move: at(100, 95), drags: false },
    { name: "6 px across drags", move: at(106, 100), drags: true },
    { name: "6 px up drags", move: at(100, 94), drags: true },
  ];
  test.each(cases)("$name", async ({ move, drags }) => {
    const { clock, host, controller } = setUp();
    handleStagePointerDown(controller, at(100, 100));
    handleStagePointerMove(controller, move);
    expect(controller.isDragging).toBe(drags);
    await clock.advance(0);
    expect(host.argsOf("window.start_dragging")).toHaveLength(drags ? 1 : 0);
  });

  test("a secondary press records nothing and never drags", () => {
    const { controller } = setUp();
    handleStagePointerDown(controller, at(100, 100, 2));
    handleStagePointerMove(controller, at(150, 150));
    expect(controller.pressOrigin).toBeNull();
    expect(controller.isDragging).toBe(false);
  });

  test("a second move while subscribing starts no second drag", async () => {
    const { clock, host, controller } = setUp();
    handleStagePointerDown(controller, at(100, 100));
    handleStagePointerMove(controller, at(110, 100));
    handleStagePointerMove(controller, at(120, 100));
    await clock.advance(0);
    expect(host.argsOf("window.listen")).toHaveLength(1);
    expect(host.argsOf("window.start_dragging")).toHaveLength(1);
  });

  test("a drag start stops wandering and an action and wakes the character", async () => {
    const { clock, controller } = setUp();
    controller.playAction("wave", false);
    controller.isWandering = true;
    controller.isAsleep = true;
    await clock.advance(3000);
    await startDrag(controller, clock);
    expect(controller).toMatchObject({
      isWandering: false,
      isAsleep: false,
      activeAction: null,
      lastActivityAt: clock.now(),
    });
  });
});

describe("how a drag ends", () => {
  test("220 ms after the last moved notification", async () => {
    const { clock, host, controller } = setUp();
    await startDrag(controller, clock);
    for (let i = 0; i < 5; i++) {
      await clock.advance(200);
      host.move(host.window.x, host.window.y);
    }
    await clock.advance(219);
    expect(controller.isDragging).toBe(true);
    await clock.advance(1);
    expect(controller.isDragging).toBe(false);
    expect(host.listeners()).toBe(0);
    // Later movement in the same gesture does not bring the drag back.
    host.move(host.window.x, host.window.y);
    await clock.advance(1000);
    expect(controller.isDragging).toBe(false);
  });

  test("5000 ms after the start when the window never reports a move", async () => {
    const { clock, host, controller } = setUp();
    await startDrag(controller, clock);
    await clock.advance(4999);
    expect(controller.isDragging).toBe(true);
    await clock.advance(1);
    expect(controller.isDragging).toBe(false);
    expect(host.listeners()).toBe(0);
    expect(controller.lastActivityAt).toBe(clock.now());
  });

  const drops = [
    {
      name: "mostly off the right edge: 48 px kept on the screen",
      at: { x: 1900, y: 500 },
      expected: [{ x: 1872, y: 500 }],
    },
    { name: "over the edge but within reach: left there", at: { x: 1800, y: 1000 }, expected: [] },
  ];
  test.each(drops)("a drop $name", async ({ at: dropped, expected }) => {
    const { clock, host, controller } = setUp();
    await startDrag(controller, clock);
    host.move(dropped.x, dropped.y);
    await clock.advance(220);
    expect(controller.isDragging).toBe(false);
    expect(host.argsOf("window.set_position")).toEqual(expected);
  });

  const failures = ["window.listen", "window.start_dragging"];
  test.each(failures)("at once when %s fails", async (failing) => {
    const { clock, host, controller } = setUp();
    host.failing[failing] = "no";
    await startDrag(controller, clock);
    expect(controller.isDragging).toBe(false);
    expect(controller.dragEndTimer).toBeNull();
    expect(clock.pendingTimers()).toBe(0);
  });

  test("a release before the moved subscription is in place ends the drag without starting a native one", async () => {
    const { clock, host, controller } = setUp();
    const subscribe = host.hold("window.listen");
    handleStagePointerDown(controller, at(100, 100));
    handleStagePointerMove(controller, at(120, 100));
    endDrag(controller);
    subscribe();
    await clock.advance(0);
    expect(host.argsOf("window.start_dragging")).toEqual([]);
    expect(host.listeners()).toBe(0);
    expect(controller).toMatchObject({ isDragging: false, movedSubscription: null, dragEndTimer: null });
  });

  test("a release without a drag still marks activity, and only that", async () => {
    const { clock, controller } = setUp();
    controller.playAction("wave", false);
    controller.isAsleep = true;
    await clock.advance(500);
    handleStagePointerDown(controller, at(1, 1));
    endDrag(controller);
    expect(controller).toMatchObject({ lastActivityAt: clock.now(), isAsleep: true, pressOrigin: null });
    expect(controller.activeAction?.id).toBe("wave");
  });
});

describe("clicks", () => {
  test("the click that ends a drag is swallowed; the next one works", async () => {
    const { clock, controller } = setUp();
    controller.updateTrigger("wave", { onClick: true });
    await startDrag(controller, clock);
    endDrag(controller);
    handleStageClick(controller);
    expect(controller.activeAction).toBeNull();
    handleStageClick(controller);
    expect(controller.activeAction?.id).toBe("wave");
  });

  test("a click that never came cannot swallow a later click", async () => {
    const { clock, controller } = setUp();
    controller.updateTrigger("wave", { onClick: true });
    await startDrag(controller, clock);
    endDrag(controller);
    handleStagePointerDown(controller, at(1, 1));
    endDrag(controller);
    handleStageClick(controller);
    expect(controller.activeAction?.id).toBe("wave");
  });

  test("a click on a playing action only stops it", () => {
    const { controller } = setUp();
    controller.updateTrigger("wave", { onClick: true });
    controller.playAction("jump");
    handleStageClick(controller);
    expect(controller.activeAction).toBeNull();
  });

  const picks = [
    { draw: 0, expected: "wave" },
    { draw: 0.49, expected: "wave" },
    { draw: 0.5, expected: "spin" },
    { draw: 0.99, expected: "spin" },
  ];
  test.each(picks)(
    "with two click actions, draw $draw plays $expected, without marking activity twice",
    ({ draw, expected }) => {
      const { clock, controller } = setUp();
      controller.updateTrigger("wave", { onClick: true });
      controller.updateTrigger("spin", { onClick: true });
      controller.updateTrigger("jump", { onClick: "true" as unknown as boolean });
      clock.scriptRandom(draw);
      controller.idleFiredActions.add("x");
      handleStageClick(controller);
      expect(controller.activeAction?.id).toBe(expected);
      expect(controller.idleFiredActions.size).toBe(0);
    },
  );

  test("without a pack a click only resets the activity", async () => {
    const { clock, controller } = setUp();
    controller.pack = null;
    await clock.advance(1000);
    handleStageClick(controller);
    expect(controller.lastActivityAt).toBe(clock.now());
    expect(controller.activeAction).toBeNull();
  });

  test("the context menu toggles the panel, wakes the character and stops an action", () => {
    const { controller } = setUp();
    let prevented = 0;
    const event = { preventDefault: () => prevented++ };
    controller.playAction("wave");
    controller.isAsleep = true;
    handleStageContextMenu(controller, event);
    expect(controller).toMatchObject({ panelOpen: true, isAsleep: false, activeAction: null });
    handleStageContextMenu(controller, event);
    expect(controller.panelOpen).toBe(false);
    expect(prevented).toBe(2);
  });
});
