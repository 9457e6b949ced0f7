// Small packs for tests: every sheet a 1 × 1 PNG (the page never decodes sheets itself, but a browser
// draws them), told apart by the text that follows the image data, all of it in base64 as the host
// sends it.
import type { CustomAction, LoadedPack } from "../../src/pack";

const PNG_1X1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

export function sheet(name: string): string {
  return btoa(atob(PNG_1X1) + name);
}

export function testAction(
  id: string,
  playback: CustomAction["playback"] = "one-shot",
  duration_ms = 1000,
): CustomAction {
  return { id, display_name: `動作 ${id}`, playback, duration_ms, sprite: sheet(`action-${id}`) };
}

export function testPack(overrides: Partial<LoadedPack> = {}): LoadedPack {
  return {
    package_name: "test.pelu",
    display_name: "測試角色",
    idle: sheet("idle"),
    sleeping: sheet("sleeping"),
    walking: sheet("walking"),
    dragging: sheet("dragging"),
    durations_ms: { idle: 3000, walking: 1200, sleeping: 4000, dragging: 800 },
    custom_actions: [],
    ...overrides,
  };
}
