// A validated character pack as the host sends it. Each sheet is a whole PNG file: a URL of the
// page's own origin that serves it (`pack.open`), or its base64 text (`load_pack_from_path`).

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
