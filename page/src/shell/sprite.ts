// The character as a host that offers `sprite.*` draws it, below the page: what the sprite element
// shows and where the stage lies, in CSS px of the page.
import { invoke } from "./invoke";

export interface SpriteShow {
  key: string;
  sheet: string;
  cycleMs: number;
  once: boolean;
  mirrored: boolean;
  sleeping: boolean;
}

export interface StageRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const hostSprite = {
  // Answers once the frame is on screen.
  show: (show: SpriteShow) => invoke<null>("sprite.show", { ...show }),
  hide: () => invoke<null>("sprite.hide"),
  stage: (stage: StageRect) => invoke<null>("sprite.stage", { ...stage }),
};
