// A validated character pack as the host sends it.

export type SpriteState = "idle" | "walking" | "sleeping" | "dragging";

export interface CustomAction {
  id: string;
  display_name: string;
  playback: "loop" | "one-shot";
  duration_ms: number;
  sprite: string;
}

export interface LoadedPack {
  package_name: string;
  display_name: string;
  idle: string;
  sleeping: string | null;
  walking: string | null;
  dragging: string | null;
  durations_ms: Record<SpriteState, number>;
  custom_actions: CustomAction[];
}
