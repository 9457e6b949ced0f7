// Strolling: every few seconds the window glides to a random corner on its monitor. A glide lasts
// the same time whatever its length, driven by a monotonic clock rather than by its step count.
import { sleepFor, type TimerId } from "./clock";
import type { PlayerController } from "./controller";
import { isPaused } from "./desktop";
import { COMPACT_SIZE, findMonitorAt, logicalBounds, monitorList, roundHalfUp } from "./layout";

export const WANDER_POLL_MS = 500;
export const WANDER_WAIT_MIN_MS = 4000;
export const WANDER_WAIT_SPREAD_MS = 5000;
export const WANDER_WAIT_STEP_MS = 250;
export const WANDER_MARGIN = 14;
export const WANDER_BASE_DURATION_MS = 1500;
export const WANDER_STEP_MS = 32;

export function canWander(controller: PlayerController): boolean {
  return (
    controller.settings.wander === true &&
    controller.pack !== null &&
    !controller.panelOpen &&
    !controller.isDragging &&
    !controller.isAsleep &&
    controller.activeAction === null &&
    !controller.isHidden &&
    !isPaused(controller)
  );
}

// Stored values are taken as they are: a string of digits counts by its value; anything without a
// numeric value, or 0, counts as the slowest speed.
export function wanderDuration(speedPercent: unknown): number {
  const numeric = typeof speedPercent === "number" || typeof speedPercent === "string" ? Number(speedPercent) : NaN;
  const speed = Number.isNaN(numeric) || numeric === 0 ? 10 : Math.min(100, Math.max(10, numeric));
  return (WANDER_BASE_DURATION_MS * 100) / speed;
}

// Quadratic ease-in-out over p in [0, 1].
export function easeInOut(p: number): number {
  return p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) ** 2 / 2;
}

// Rejects when a window-shell call fails; `isWandering` is false again whenever it returns.
export async function wanderMove(controller: PlayerController, isStopped: () => boolean): Promise<void> {
  const { petWindow } = controller.shell;
  // Someone else placed the window meanwhile (a recall, a monitor change): this glide is over.
  const relocations = controller.relocations;
  const corner = await petWindow.outerPosition();
  const monitors = await monitorList(controller.shell);
  const scale = await petWindow.scaleFactor();
  const centre = { x: corner.x + (COMPACT_SIZE * scale) / 2, y: corner.y + (COMPACT_SIZE * scale) / 2 };
  const monitor = await findMonitorAt(controller.shell, monitors, centre);
  if (!monitor) return;
  const bounds = logicalBounds(monitor, scale);
  const minX = bounds.left + WANDER_MARGIN;
  const minY = bounds.top + WANDER_MARGIN;
  const maxX = Math.max(minX, bounds.left + bounds.width - COMPACT_SIZE - WANDER_MARGIN);
  const maxY = Math.max(minY, bounds.top + bounds.height - COMPACT_SIZE - WANDER_MARGIN);
  const start = { x: corner.x / scale, y: corner.y / scale };
  const target = {
    x: minX + controller.clock.random() * (maxX - minX),
    y: minY + controller.clock.random() * (maxY - minY),
  };
  const duration = wanderDuration(controller.settings.wanderSpeedPercent);

  controller.facingLeft = target.x < start.x;
  controller.isWandering = true;
  const t0 = controller.clock.monotonic();
  try {
    while (!isStopped() && canWander(controller) && controller.relocations === relocations) {
      const p = Math.min(1, (controller.clock.monotonic() - t0) / duration);
      const e = easeInOut(p);
      await petWindow.setPosition(
        roundHalfUp(start.x + (target.x - start.x) * e),
        roundHalfUp(start.y + (target.y - start.y) * e),
      );
      if (p >= 1) break;
      await sleepFor(controller.clock, WANDER_STEP_MS);
    }
  } finally {
    controller.isWandering = false;
  }
}

export function startWanderLoop(controller: PlayerController): () => void {
  const clock = controller.clock;
  let stopped = false;
  let waitTimer: TimerId | null = null;
  let wakeWait: (() => void) | null = null;

  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      wakeWait = resolve;
      waitTimer = clock.setTimeout(() => {
        waitTimer = null;
        resolve();
      }, ms);
    });

  // The wait is served in steps so that a change of eligibility gives it up within one step.
  const servedWait = async (): Promise<boolean> => {
    const total = WANDER_WAIT_MIN_MS + clock.random() * WANDER_WAIT_SPREAD_MS;
    for (let waited = 0; waited < total;) {
      await wait(WANDER_WAIT_STEP_MS);
      waited += WANDER_WAIT_STEP_MS;
      if (stopped || !canWander(controller)) return false;
    }
    return true;
  };

  const run = async () => {
    while (!stopped) {
      await wait(WANDER_POLL_MS);
      if (stopped || !canWander(controller)) continue;
      if (!(await servedWait()) || stopped || !canWander(controller)) continue;
      try {
        await wanderMove(controller, () => stopped);
      } catch {
        controller.isWandering = false;
      }
    }
  };

  void run();
  return () => {
    stopped = true;
    if (waitTimer !== null) clock.clearTimeout(waitTimer);
    wakeWait?.();
    controller.isWandering = false;
  };
}
