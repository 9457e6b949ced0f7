import { beforeEach, describe, expect, test } from "vitest";
import { mountApp } from "./app";
import { PlayerController } from "./controller";
import { spriteShow } from "./hostSprite";
import { startSheetDecoding } from "./sprite";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, loads, type FakeHostConfig } from "../tests/support/fake-host";
import { testAction, testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

const SPRITE_OPERATIONS = ["sprite.show", "sprite.hide", "sprite.stage"];
const pack = () =>
  testPack({ custom_actions: [testAction("wave", "one-shot", 1000), testAction("spin", "loop", 750)] });

async function setUp(config: FakeHostConfig = {}) {
  const host = installFakeHost({ packs: { "/a.zip": loads(pack()) }, ...config });
  const controller = new PlayerController({ clock: new FakeClock() });
  const root = document.createElement("div");
  mountApp(controller, root);
  await controller.capabilities;
  await controller.loadPack("/a.zip");
  await drawn();
  return { host, controller, root, sprite: () => root.querySelector<HTMLElement>(".sprite")! };
}

// After the drawing the last change queued, and the requests it made.
const drawn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("where the host draws the character", () => {
  test("the sprite element keeps its classes, key and durations but paints nothing", async () => {
    const { controller, sprite } = await setUp();
    expect(controller.hostDrawsSprite).toBe(true);
    const element = sprite();
    expect(element.className).toBe("sprite sprite-idle");
    expect(element.style.getPropertyValue("--duration")).toBe("3000ms");
    expect([element.style.backgroundImage, element.style.animationName, element.style.filter]).toEqual([
      "",
      "none",
      "none",
    ]);
    controller.playAction("wave");
    await drawn();
    expect(sprite().className).toBe("sprite sprite-custom-action sprite-once");
    expect(sprite()).not.toBe(element);
  });

  // The host restarts at frame 1 for a new key and keeps the phase for the same one, so the keys it is
  // sent carry the page's restart rules.
  test("the host hears what the element shows, with its key, whenever that changes, and nothing else", async () => {
    const { host, controller } = await setUp();
    const shows = () => host.argsOf("sprite.show").map((show) => ({ ...show, sheet: host.unserved(show.sheet) }));
    const sheets = pack();
    const expected = (key: string, sheet: string | null, cycleMs: number, flags: Record<string, boolean> = {}) => ({
      key,
      sheet,
      cycleMs,
      once: false,
      mirrored: false,
      sleeping: false,
      ...flags,
    });
    expect(shows()).toEqual([expected("idle", sheets.idle, 3000)]);
    const wave = sheets.custom_actions[0].sprite;
    const served = controller.pack!;
    const steps: [string, () => void, ReturnType<typeof expected> | null][] = [
      ["nothing it shows changed", () => (controller.errorMessage = "x"), null],
      ["a one-shot play", () => controller.playAction("wave"), expected("action-1", wave, 1000, { once: true })],
      [
        "played again: a new key",
        () => controller.playAction("wave"),
        expected("action-2", wave, 1000, { once: true }),
      ],
      ["a loop", () => controller.playAction("spin"), expected("action-3", sheets.custom_actions[1].sprite, 750)],
      [
        "asleep",
        () => Object.assign(controller, { activeAction: null, isAsleep: true }),
        expected("sleeping", sheets.sleeping, 4000, { sleeping: true }),
      ],
      [
        "walking left",
        () => Object.assign(controller, { isAsleep: false, isWandering: true, facingLeft: true }),
        expected("walking", sheets.walking, 1200, { mirrored: true }),
      ],
      [
        "a new pack under the same key",
        () => (controller.pack = { ...served, walking: served.idle }),
        expected("walking", sheets.idle, 1200, { mirrored: true }),
      ],
    ];
    for (const [name, change, next] of steps) {
      const before = shows().length;
      change();
      await drawn();
      expect([name, shows().slice(before)]).toEqual([name, next ? [next] : []]);
    }
    controller.pack = null;
    await drawn();
    expect(host.calls.at(-1)?.cmd).toBe("sprite.hide");
  });

  test("the stage is sent before the first showing, and the page decodes no sheet itself", async () => {
    const decoded: string[] = [];
    const original = HTMLImageElement.prototype.decode;
    HTMLImageElement.prototype.decode = function (this: HTMLImageElement) {
      decoded.push(this.src);
      return Promise.resolve();
    };
    try {
      const host = installFakeHost({ packs: { "/a.zip": loads(pack()) } });
      const controller = new PlayerController({ clock: new FakeClock() });
      startSheetDecoding(controller);
      mountApp(controller, document.createElement("div"));
      await controller.loadPack("/a.zip");
      await drawn();
      const sprite = host.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith("sprite."));
      expect(sprite.slice(0, 2)).toEqual(["sprite.stage", "sprite.show"]);
      expect(decoded).toEqual([]);
    } finally {
      HTMLImageElement.prototype.decode = original;
    }
  });
});

describe("against a host that does not draw it", () => {
  test.each([
    { host: "a newer host without sprite.*", config: { withoutOperations: SPRITE_OPERATIONS } },
    { host: "a host of the base contract", config: { baseContract: true } },
  ])("$host: the page paints the sheet and steps it, and asks for no sprite.*", async ({ config }) => {
    const { host, controller, sprite } = await setUp(config);
    expect(controller.hostDrawsSprite).toBe(false);
    expect(sprite().style.backgroundImage).toMatch(/^url\("blob:/);
    expect([sprite().style.animationName, sprite().style.filter]).toEqual(["", ""]);
    expect(host.calls.filter((call) => call.cmd.startsWith("sprite."))).toEqual([]);
  });
});

test("what the host is asked to show follows the element's classes", () => {
  installFakeHost();
  const controller = new PlayerController({ clock: new FakeClock() });
  expect(spriteShow(controller)).toBeNull();
  controller.pack = pack();
  controller.settings = { ...controller.settings, sleeping: false };
  controller.isAsleep = true;
  // The setting is off: the idle sheet, without the sleeping shadow.
  expect(spriteShow(controller)).toMatchObject({ key: "idle", sleeping: false });
});
