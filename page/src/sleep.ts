// Falling asleep when left alone: a check every second, running only while sleep is possible at all.
import type { TimerId } from "./clock";
import type { PlayerController } from "./controller";
import { isPaused } from "./desktop";

export const TICK_MS = 1000;
export const MINUTE_MS = 60000;

export function sleepPossible(controller: PlayerController): boolean {
  return controller.settings.sleeping === true && Boolean(controller.pack?.sleeping);
}

// Sets and clears: anything that holds the character busy wakes it at the next tick at the latest.
// Hidden, the pet is left exactly as it was; paused, it stays awake.
export function sleepCheck(controller: PlayerController): void {
  if (controller.isHidden) return;
  const idle = controller.clock.now() - controller.lastActivityAt;
  controller.isAsleep =
    idle >= controller.settings.sleepAfterMinutes * MINUTE_MS &&
    !controller.isDragging &&
    !controller.isWandering &&
    controller.activeAction === null &&
    !controller.panelOpen &&
    !isPaused(controller);
}

export function startSleepCheck(controller: PlayerController): () => void {
  let check: TimerId | null = null;
  let seen: [unknown, unknown, unknown] | null = null;

  const restartIfRuleChanged = () => {
    const current: [unknown, unknown, unknown] = [
      controller.settings.sleeping,
      controller.settings.sleepAfterMinutes,
      controller.pack?.sleeping ?? null,
    ];
    if (seen && current.every((value, i) => value === seen![i])) return;
    seen = current;
    if (check !== null) controller.clock.clearInterval(check);
    check = null;
    if (!sleepPossible(controller)) {
      controller.isAsleep = false;
      return;
    }
    check = controller.clock.setInterval(() => sleepCheck(controller), TICK_MS);
  };

  restartIfRuleChanged();
  const unsubscribe = controller.subscribe((field) => {
    if (field === "settings" || field === "pack") restartIfRuleChanged();
  });
  return () => {
    unsubscribe();
    if (check !== null) controller.clock.clearInterval(check);
  };
}
