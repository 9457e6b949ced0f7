// Custom actions that play by themselves: once per idle period, or again and again at random intervals.
import type { PlayerController } from "./controller";
import { isPaused } from "./desktop";
import type { CustomAction } from "./pack";
import { MINUTE_MS, TICK_MS } from "./sleep";

// About `minutes` minutes (at least one), give or take a quarter.
export function jitteredDelay(minutes: number, random: () => number): number {
  const factor = 0.75 + random() * 0.5;
  return Math.round(Math.max(1, minutes) * MINUTE_MS * factor);
}

function pick<T>(items: T[], random: () => number): T {
  return items[Math.floor(random() * items.length)];
}

export function triggerTick(controller: PlayerController): void {
  const { pack, clock } = controller;
  if (!pack || controller.panelOpen || controller.isDragging || controller.isWandering || controller.activeAction)
    return;
  if (controller.isHidden || isPaused(controller)) return;
  const now = clock.now();
  const idle = now - controller.lastActivityAt;
  const random = () => clock.random();
  const idleCandidates: CustomAction[] = [];
  const randomCandidates: CustomAction[] = [];

  for (const action of pack.custom_actions) {
    const trigger = controller.triggerFor(action.id);
    if (
      trigger.idleAfterMinutes > 0 &&
      !controller.idleFiredActions.has(action.id) &&
      idle >= trigger.idleAfterMinutes * MINUTE_MS
    ) {
      idleCandidates.push(action);
    }
    if (trigger.randomEveryMinutes === 0) {
      controller.randomSchedule.delete(action.id);
      continue;
    }
    const entry = controller.randomSchedule.get(action.id);
    if (!entry || entry.minutes !== trigger.randomEveryMinutes) {
      const minutes = trigger.randomEveryMinutes;
      controller.randomSchedule.set(action.id, { minutes, at: now + jitteredDelay(minutes, random) });
    } else if (now >= entry.at) {
      randomCandidates.push(action);
    }
  }

  // Random candidates that lose the draw wait for their next due time all the same.
  const reschedule = () => {
    for (const action of randomCandidates) {
      const minutes = controller.triggerFor(action.id).randomEveryMinutes;
      controller.randomSchedule.set(action.id, { minutes, at: now + jitteredDelay(minutes, random) });
    }
  };

  if (idleCandidates.length > 0) {
    for (const action of idleCandidates) controller.idleFiredActions.add(action.id);
    reschedule();
    controller.playAction(pick(idleCandidates, random).id, false);
    return;
  }
  if (randomCandidates.length > 0) {
    reschedule();
    controller.playAction(pick(randomCandidates, random).id, false);
  }
}

export function startTriggerScheduler(controller: PlayerController): () => void {
  const timer = controller.clock.setInterval(() => triggerTick(controller), TICK_MS);
  return () => controller.clock.clearInterval(timer);
}
