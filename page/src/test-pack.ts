// Packs for unit tests: each sheet is the base64 text of a short label, not of a PNG, since the page
// passes a sheet's bytes on without looking at them.
import type { CustomAction, LoadedPack } from "./pack";

export const testSheet = (label: string): string => btoa(`sheet-${label}`);

export function testAction(id: string, playback: CustomAction["playback"] = "one-shot", duration_ms = 1000): CustomAction {
  return { id, display_name: `動作 ${id}`, playback, duration_ms, sprite: testSheet(id) };
}

export function testPack(overrides: Partial<LoadedPack> = {}): LoadedPack {
  return {
    package_name: "test.pelu",
    display_name: "測試角色",
    idle: testSheet("idle"),
    sleeping: testSheet("sleeping"),
    walking: testSheet("walking"),
    dragging: testSheet("dragging"),
    durations_ms: { idle: 3000, walking: 1200, sleeping: 4000, dragging: 800 },
    custom_actions: [],
    ...overrides,
  };
}
