// A host that offers `sprite.*` draws the character itself, below the page, and steps its frames: the
// page tells it what the sprite element shows and where the stage is. Which sheet, which frame and when
// the frames start again stay the page's rules, carried by the element's key as before.
import type { PlayerController } from "./controller";
import type { SpriteShow, StageRect } from "./shell";
import { spriteView } from "./sprite";

// What the sprite element shows, as the host draws it; null when it shows no sheet.
export function spriteShow(controller: PlayerController): SpriteShow | null {
  const view = spriteView(controller);
  if (view.sheet === null) return null;
  return {
    key: view.key,
    sheet: view.sheet,
    cycleMs: view.cycleDuration,
    once: view.className.includes("sprite-once"),
    mirrored: view.mirrored,
    sleeping: view.className === "sprite sprite-sleeping",
  };
}

const same = <T>(a: T, b: T) => JSON.stringify(a) === JSON.stringify(b);

// Called after each drawing of the page and each change of its size, in the task that made the
// change, so that the host's drawing moves with the page; tells the host only what changed.
export function hostSpriteSync(controller: PlayerController, root: Element): () => void {
  let shown: SpriteShow | null = null;
  let stage: StageRect | null = null;
  // Failures are the host's business: a sheet it cannot draw leaves the stage empty, as the style
  // engine leaves an element whose image does not decode.
  const ignore = () => {};
  return () => {
    if (!controller.hostDrawsSprite) return;
    const box = root.querySelector(".stage")?.getBoundingClientRect();
    const place = box ? { x: box.left, y: box.top, width: box.width, height: box.height } : null;
    if (place && !same(place, stage)) void controller.shell.sprite.stage((stage = place)).catch(ignore);
    const next = spriteShow(controller);
    if (same(next, shown)) return;
    shown = next;
    void (next ? controller.shell.sprite.show(next) : controller.shell.sprite.hide()).catch(ignore);
  };
}
