// The stage's pointer handling: a press that moves far enough becomes a native window drag, a click
// stops or plays an action, a secondary click opens or closes the panel. The operating system moves
// the window during a drag, so the page learns that a drag is over when moved notices go quiet.
import type { PlayerController } from "./controller";
import { keepOnMonitors } from "./monitors";

export const DRAG_THRESHOLD_PX = 5;
export const DRAG_SETTLE_MS = 220;
export const DRAG_FALLBACK_MS = 5000;

const PRIMARY_BUTTON = 0;

export interface StagePointer {
  button: number;
  clientX: number;
  clientY: number;
}

export function handleStagePointerDown(controller: PlayerController, event: StagePointer): void {
  if (event.button !== PRIMARY_BUTTON) return;
  controller.suppressNextClick = false;
  controller.pressOrigin = { x: event.clientX, y: event.clientY };
}

export function handleStagePointerMove(controller: PlayerController, event: StagePointer): void {
  const origin = controller.pressOrigin;
  if (!origin || controller.isDragging) return;
  const far =
    Math.abs(event.clientX - origin.x) > DRAG_THRESHOLD_PX || Math.abs(event.clientY - origin.y) > DRAG_THRESHOLD_PX;
  if (far) void beginDrag(controller);
}

function restartDragEndTimer(controller: PlayerController, ms: number): void {
  if (controller.dragEndTimer !== null) controller.clock.clearTimeout(controller.dragEndTimer);
  controller.dragEndTimer = controller.clock.setTimeout(() => endDrag(controller), ms);
}

// The drag in progress per controller, so that a late subscription reply can tell whether its own
// drag is still the one going on.
const currentDrag = new WeakMap<PlayerController, object>();

export async function beginDrag(controller: PlayerController): Promise<void> {
  if (controller.isDragging) return;
  const drag = {};
  currentDrag.set(controller, drag);
  // Set before the first wait, so that a second move while subscribing starts no second drag.
  controller.isDragging = true;
  controller.relocations += 1;
  controller.suppressNextClick = true;
  controller.resetActivity();
  controller.isWandering = false;
  try {
    const unsubscribe = await controller.shell.petWindow.onMoved(() => {
      restartDragEndTimer(controller, DRAG_SETTLE_MS);
    });
    if (currentDrag.get(controller) !== drag) {
      // The drag ended while the subscription was being made: starting a native move now, with the
      // button already up, would leave the window stuck to the pointer.
      void unsubscribe().catch(() => {});
      return;
    }
    controller.movedSubscription = unsubscribe;
    restartDragEndTimer(controller, DRAG_FALLBACK_MS);
    await controller.shell.petWindow.startDragging();
  } catch {
    if (currentDrag.get(controller) === drag) endDrag(controller);
  }
}

// Also the release and cancel handler, with or without a drag in progress. A window dropped mostly off
// the screen keeps the part the host's own placements keep.
export function endDrag(controller: PlayerController): void {
  const dragged = controller.isDragging;
  currentDrag.delete(controller);
  controller.pressOrigin = null;
  if (controller.dragEndTimer !== null) controller.clock.clearTimeout(controller.dragEndTimer);
  controller.dragEndTimer = null;
  const unsubscribe = controller.movedSubscription;
  controller.movedSubscription = null;
  if (unsubscribe) void unsubscribe().catch(() => {});
  controller.isDragging = false;
  controller.lastActivityAt = controller.clock.now();
  if (dragged) void keepOnMonitors(controller, "least");
}

export function handleStageClick(controller: PlayerController): void {
  if (controller.suppressNextClick) {
    controller.suppressNextClick = false;
    return;
  }
  const wasPlaying = controller.activeAction !== null;
  controller.resetActivity();
  if (wasPlaying || !controller.pack) return;
  const candidates = controller.pack.custom_actions.filter((action) => controller.triggerFor(action.id).onClick);
  if (candidates.length === 0) return;
  const chosen = candidates[Math.floor(controller.clock.random() * candidates.length)];
  controller.playAction(chosen.id, false);
}

export function handleStageContextMenu(controller: PlayerController, event: { preventDefault(): void }): void {
  event.preventDefault();
  controller.resetActivity();
  controller.panelOpen = !controller.panelOpen;
}
