import type { PlayerController } from "../controller";

// Collapsing the panel is a user gesture like any other, so it counts as activity.
export function closePanel(controller: PlayerController): void {
  controller.resetActivity();
  controller.panelOpen = false;
}
