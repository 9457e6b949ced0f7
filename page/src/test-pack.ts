// Packs for unit tests: sheets are short labels, since the page never decodes them.
import type { CustomAction, LoadedPack } from "./pack";

export function testAction(id: string, playback: CustomAction["playback"] = "one-shot", duration_ms = 1000): CustomAction {
  return { id, display_name: `動作 ${id}`, playback, duration_ms, sprite: `sheet-${id}` };
}

export function testPack(overrides: Partial<LoadedPack> = {}): LoadedPack {
  return {
    package_name: "test.pelu",
    display_name: "測試角色",
    idle: "sheet-idle",
    sleeping: "sheet-sleeping",
    walking: "sheet-walking",
    dragging: "sheet-dragging",
    durations_ms: { idle: 3000, walking: 1200, sleeping: 4000, dragging: 800 },
    custom_actions: [],
    ...overrides,
  };
}
