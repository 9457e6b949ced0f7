import { render } from "preact";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import type { LoadedPack } from "./pack";
import { LAST_PACK_PATH_KEY, type PlayerSettings } from "./settings";
import { Sprite, spriteView, startOneShotWatch, startSheetDecoding } from "./sprite";
import { sheet, testAction, testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

function setUp(
  pack: LoadedPack | null = testPack({
    custom_actions: [testAction("once", "one-shot", 1000), testAction("loop", "loop", 750)],
  }),
) {
  localStorage.setItem(LAST_PACK_PATH_KEY, "/a.zip");
  const clock = new FakeClock();
  const controller = new PlayerController({ clock });
  controller.pack = pack;
  return { clock, controller };
}

type State = Partial<Pick<PlayerController, "isDragging" | "isWandering" | "isAsleep" | "facingLeft">>;

describe("which sheet shows", () => {
  const cases: {
    name: string;
    state: State;
    settings?: Partial<PlayerSettings>;
    pack?: Partial<LoadedPack>;
    expected: [string, string, number, boolean];
  }[] = [
    { name: "idle", state: {}, expected: ["idle", "idle", 3000, false] },
    {
      name: "dragging outranks wandering",
      state: { isDragging: true, isWandering: true, facingLeft: true },
      expected: ["dragging", "dragging", 800, false],
    },
    {
      name: "dragging with the setting off",
      state: { isDragging: true },
      settings: { useDragging: false },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "dragging without a sheet",
      state: { isDragging: true },
      pack: { dragging: null },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "wandering left is mirrored",
      state: { isWandering: true, facingLeft: true },
      expected: ["walking", "walking", 1200, true],
    },
    { name: "wandering right", state: { isWandering: true }, expected: ["walking", "walking", 1200, false] },
    {
      name: "wandering left with the setting off",
      state: { isWandering: true, facingLeft: true },
      settings: { useWalking: false },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "wandering left without a sheet",
      state: { isWandering: true, facingLeft: true },
      pack: { walking: null },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "wandering outranks sleep",
      state: { isWandering: true, isAsleep: true },
      expected: ["walking", "walking", 1200, false],
    },
    { name: "asleep", state: { isAsleep: true }, expected: ["sleeping", "sleeping", 4000, false] },
    {
      name: "asleep with the setting off",
      state: { isAsleep: true },
      settings: { sleeping: false },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "asleep without a sheet",
      state: { isAsleep: true },
      pack: { sleeping: null },
      expected: ["idle", "idle", 3000, false],
    },
    {
      name: "a missing state duration falls back to idle's",
      state: { isAsleep: true },
      pack: { durations_ms: { idle: 2000 } as LoadedPack["durations_ms"] },
      expected: ["sleeping", "sleeping", 2000, false],
    },
    {
      name: "no durations at all",
      state: {},
      pack: { durations_ms: {} as LoadedPack["durations_ms"] },
      expected: ["idle", "idle", 3000, false],
    },
  ];
  test.each(cases)("$name", ({ state, settings, pack, expected }) => {
    const { controller } = setUp(testPack(pack));
    Object.assign(controller, state);
    controller.settings = { ...controller.settings, ...settings };
    const view = spriteView(controller);
    const [key, sheetName, cycle, mirrored] = expected;
    expect(view).toEqual({
      key,
      className: `sprite sprite-${key}`,
      sheet: sheet(sheetName),
      cycleDuration: cycle,
      mirrored,
    });
  });

  test("a custom action outranks every state; its classes name its playback", () => {
    const { controller } = setUp();
    controller.isDragging = true;
    controller.playAction("once");
    expect(spriteView(controller)).toMatchObject({
      key: "action-1",
      className: "sprite sprite-custom-action sprite-once",
      sheet: sheet("action-once"),
      cycleDuration: 1000,
    });
    controller.playAction("loop");
    expect(spriteView(controller)).toMatchObject({
      key: "action-2",
      className: "sprite sprite-custom-action",
      cycleDuration: 750,
    });
  });

  test("no pack: no image, default cycle", () => {
    const { controller } = setUp(null);
    expect(spriteView(controller)).toEqual({
      key: "idle",
      className: "sprite sprite-idle",
      sheet: null,
      cycleDuration: 3000,
      mirrored: false,
    });
  });
});

describe("the sprite element", () => {
  function draw(controller: PlayerController, root: HTMLElement) {
    render(<Sprite controller={controller} />, root);
    return root.firstElementChild as HTMLElement;
  }

  test("its inline style carries the durations and the flip", () => {
    const { controller } = setUp();
    controller.playAction("loop");
    const element = draw(controller, document.createElement("div"));
    expect(element.style.getPropertyValue("--duration")).toBe("750ms");
    expect(element.style.getPropertyValue("--quarter-duration")).toBe("187.5ms");
    expect(element.style.transform).toBe("");
    controller.activeAction = null;
    controller.isWandering = true;
    controller.facingLeft = true;
    expect(draw(controller, element.parentElement!).style.transform).toBe("scaleX(-1)");
  });

  test("it steps only while it has a sheet to show", () => {
    const { controller } = setUp(null);
    const root = document.createElement("div");
    expect(draw(controller, root).style.animationName).toBe("none");
    controller.pack = testPack();
    expect(draw(controller, root).style.animationName).toBe("");
  });

  test("shows a sheet through a blob: URL of its bytes, made once per sheet and given up with its pack", async () => {
    const made: Blob[] = [];
    const revoked: string[] = [];
    const create = vi
      .spyOn(URL, "createObjectURL")
      .mockImplementation((blob) => `blob:test/${made.push(blob as Blob)}`);
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
    try {
      const { controller } = setUp();
      const root = document.createElement("div");
      const image = () => draw(controller, root).style.backgroundImage;
      expect(image()).toBe('url("blob:test/1")');
      revoked.length = 0;
      controller.isAsleep = true;
      expect(image()).toBe('url("blob:test/2")');
      controller.isAsleep = false;
      expect(image()).toBe('url("blob:test/1")');
      const base64 = async (blob: Blob) => btoa(String.fromCharCode(...new Uint8Array(await blob.arrayBuffer())));
      expect(await Promise.all(made.map(base64))).toEqual([sheet("idle"), sheet("sleeping")]);
      expect(made.map((blob) => blob.type)).toEqual(["image/png", "image/png"]);
      expect(revoked).toEqual([]);
      controller.pack = testPack();
      expect(image()).toBe('url("blob:test/3")');
      expect(revoked).toEqual(["blob:test/1", "blob:test/2"]);
    } finally {
      create.mockRestore();
      revoke.mockRestore();
    }
  });

  test("shows a sheet the host serves through its own URL, and gives up the blob URLs of the pack before", () => {
    const revoked: string[] = [];
    const create = vi.spyOn(URL, "createObjectURL").mockImplementation(() => "blob:test/base64");
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
    try {
      const { controller } = setUp();
      const root = document.createElement("div");
      const image = () => draw(controller, root).style.backgroundImage;
      expect(image()).toBe('url("blob:test/base64")');
      const served = (n: number) => `pelu://app/sheets/7/${n}.png`;
      controller.pack = testPack({
        idle: served(0),
        sleeping: served(1),
        custom_actions: [{ ...testAction("wave", "loop"), sprite: served(4) }],
      });
      expect(image()).toBe(`url("${served(0)}")`);
      expect(revoked).toContain("blob:test/base64");
      controller.isAsleep = true;
      expect(image()).toBe(`url("${served(1)}")`);
      controller.playAction("wave");
      expect(image()).toBe(`url("${served(4)}")`);
      expect(create).toHaveBeenCalledTimes(1);
    } finally {
      create.mockRestore();
      revoke.mockRestore();
    }
  });

  test("decodes the state sheets a host serves as their pack arrives, one after another, and nothing of base64 sheets", async () => {
    const decoded: string[] = [];
    const decode = vi.spyOn(HTMLImageElement.prototype, "decode").mockImplementation(function (this: HTMLImageElement) {
      decoded.push(this.src);
      return Promise.resolve();
    });
    try {
      const { controller } = setUp(null);
      const stop = startSheetDecoding(controller);
      const served = (n: number) => `pelu://app/sheets/3/${n}.png`;
      controller.pack = testPack({
        idle: served(0),
        sleeping: null,
        walking: served(1),
        dragging: served(2),
        custom_actions: [{ ...testAction("wave"), sprite: served(3) }],
      });
      expect(decoded).toEqual([served(0)]);
      await vi.waitFor(() => expect(decoded).toEqual([served(0), served(2), served(1)]));
      controller.pack = testPack();
      controller.pack = null;
      stop();
      controller.pack = testPack({ idle: served(9) });
      await Promise.resolve();
      expect(decoded).toHaveLength(3);
    } finally {
      decode.mockRestore();
    }
  });

  test("a new key makes a new element; a new pack under the same key keeps it", () => {
    const { controller } = setUp();
    const root = document.createElement("div");
    const first = draw(controller, root);
    controller.pack = testPack({
      idle: sheet("other-idle"),
      durations_ms: { idle: 1000, walking: 1, sleeping: 1, dragging: 1 },
    });
    const samePlace = draw(controller, root);
    expect(samePlace).toBe(first);
    expect(samePlace.style.getPropertyValue("--duration")).toBe("1000ms");
    controller.isDragging = true;
    controller.isDragging = false;
    controller.isAsleep = true;
    expect(draw(controller, root)).not.toBe(first);
  });

  test("two plays of the same action are two elements", () => {
    const { controller } = setUp();
    const root = document.createElement("div");
    controller.playAction("loop");
    const first = draw(controller, root);
    controller.playAction("loop");
    expect(draw(controller, root)).not.toBe(first);
  });
});

describe("oneShotTimer", () => {
  test("a one-shot action ends after its duration; a loop action never does", async () => {
    const { clock, controller } = setUp();
    startOneShotWatch(controller);
    controller.playAction("once");
    await clock.advance(999);
    expect(controller.activeAction?.id).toBe("once");
    await clock.advance(1);
    expect(controller.activeAction).toBeNull();
    controller.playAction("loop");
    await clock.advance(600000);
    expect(controller.activeAction?.id).toBe("loop");
  });

  test("stopped and played again: the second play runs its full duration", async () => {
    const { clock, controller } = setUp();
    startOneShotWatch(controller);
    controller.playAction("once");
    await clock.advance(600);
    controller.resetActivity();
    controller.playAction("once");
    await clock.advance(600);
    expect(controller.activeAction?.token).toBe(2);
    await clock.advance(400);
    expect(controller.activeAction).toBeNull();
  });

  test("the timer ends the action only", async () => {
    const { clock, controller } = setUp();
    startOneShotWatch(controller);
    const lastActivity = controller.lastActivityAt;
    controller.playAction("once", false);
    await clock.advance(1000);
    expect(controller.activeAction).toBeNull();
    expect(controller.lastActivityAt).toBe(lastActivity);
  });
});
