// Redrawing the stage with a maximal pack: the base64 text of a 32 MiB sheet is about 44 million
// characters. Run with `npm run bench`.
import { render } from "preact";
import { bench, describe } from "vitest";
import { PlayerController } from "../src/controller";
import { Sprite, spriteView } from "../src/sprite";
import { FakeClock } from "../tests/support/fake-clock";
import { testPack } from "../tests/support/test-pack";

const HUGE = "A".repeat(44_000_000);
const controller = new PlayerController({ clock: new FakeClock() });
controller.pack = testPack({ idle: HUGE, walking: HUGE.slice(4), sleeping: HUGE.slice(8), dragging: HUGE.slice(12) });
const root = document.createElement("div");

describe("sprite with 44 M-character sheets", () => {
  bench("spriteView, same state", () => {
    spriteView(controller);
  });

  bench("redraw, same state", () => {
    render(<Sprite controller={controller} />, root);
  });

  bench("redraw, state change and back", () => {
    controller.isWandering = !controller.isWandering;
    render(<Sprite controller={controller} />, root);
  });
});
