import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { TimerId } from "../clock";
import type { PlayerController } from "../controller";

// How long after a pack first shows the rehearsal waits, so that it never holds up that first frame.
export const REHEARSAL_DELAY_MS = 1000;

// The longest the rehearsal holds the page at a time, so that input and the sprite's steps go on.
export const STEP_MS = 12;

type Phase = "waiting" | "laying" | "done";

// The first time a text needs one of the panel's fonts (each family of its list at each size and
// weight), WebKit asks fontconfig whether the family it got is a strong alias of the one it asked
// for, about a hundred matches a family: some 80 such fonts made the panel's first opening take
// ~230 ms. Laying the panel's contents out once, unseen and unpainted, soon after a pack first shows
// fills that cache ahead, a few elements at a time; the panel then opens as fast as every later time.
// Once is enough: the cache lasts as long as the page.
export function PanelRehearsal({
  controller,
  children,
}: {
  controller: PlayerController;
  children: ComponentChildren;
}) {
  const [phase, setPhase] = useState<Phase>("waiting");
  const root = useRef<HTMLElement>(null);
  const shown = controller.pack !== null;
  const open = controller.panelOpen;
  // A hidden pet's page has its timers slowed to one a second, which would spread the rehearsal's
  // layouts over minutes of a state that should cost nothing: it waits until the pet shows again.
  const paused = controller.isHidden;
  useEffect(() => {
    if (phase === "done" || !shown) return;
    // A panel opened with a pack has its fonts matched by then.
    if (open) return setPhase("done");
    if (phase === "laying" || paused) return;
    const timer = controller.clock.setTimeout(() => setPhase("laying"), REHEARSAL_DELAY_MS);
    return () => controller.clock.clearTimeout(timer);
  }, [phase, shown, open, paused, controller]);
  useEffect(() => {
    const copy = root.current;
    if (phase !== "laying" || paused || !copy) return;
    // Shown in document order, each element's ancestors are always shown before it.
    const hidden = [...copy.querySelectorAll("*:not([data-rehearsed])")];
    let next = 0;
    let timer: TimerId | undefined;
    const step = () => {
      const start = controller.clock.monotonic();
      while (next < hidden.length && controller.clock.monotonic() - start < STEP_MS) {
        hidden[next++].setAttribute("data-rehearsed", "");
        void copy.offsetHeight; // lays it out now, never painted
      }
      if (next < hidden.length) timer = controller.clock.setTimeout(step, 0);
      else setPhase("done");
    };
    step();
    return () => {
      if (timer !== undefined) controller.clock.clearTimeout(timer);
    };
  }, [phase, paused, controller]);
  if (phase !== "laying") return null;
  return (
    <section ref={root} class="panel-rehearsal" aria-hidden="true" inert>
      {children}
    </section>
  );
}
