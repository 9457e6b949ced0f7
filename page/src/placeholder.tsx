// What the stage shows while there is no character: a small figure of its own, always the same, so
// that a closed panel never leaves an invisible window behind and the user can right-click their way
// back to it.
import type { PlayerController } from "./controller";
import "./placeholder.css";

export const PLACEHOLDER_HINT = "右鍵開啟設定";

// Not while the stored pack is still on its way: its character would follow a flash of the figure.
export function showsPlaceholder(controller: PlayerController): boolean {
  return controller.pack === null && !controller.panelOpen && !controller.awaitingStoredPack;
}

// Presses pass through it to the stage, which drags, clicks and opens the panel as with a character.
export function Placeholder() {
  return (
    <div class="placeholder">
      <svg class="placeholder-figure" viewBox="0 0 96 96" width="96" height="96" aria-hidden="true">
        <path class="placeholder-leaf" d="M48 25c0-9 5-15 14-17-1 9-6 15-14 17z" />
        <path class="placeholder-stem" d="M48 31V24" />
        <ellipse class="placeholder-body" cx="48" cy="60" rx="34" ry="29" />
        <circle class="placeholder-eye" cx="37" cy="58" r="4" />
        <circle class="placeholder-eye" cx="59" cy="58" r="4" />
      </svg>
      <span class="placeholder-hint">{PLACEHOLDER_HINT}</span>
    </div>
  );
}
