// The window's two shapes: a compact square around the stage, or a tall column with the panel,
// pulled back inside its monitor whenever the panel opens and put back where it was when it closes.
// Also the one rule of where a window is still within reach.
import type { PlayerController, PlayerShell } from "./controller";
import type { Monitor, PhysicalPosition } from "./shell";

export const COMPACT_SIZE = 224;
export const OPEN_WIDTH = 260;
export const OPEN_HEIGHT_EMPTY = 460;
export const OPEN_HEIGHT_WITH_PACK = 650;
export const SCREEN_MARGIN = 8;
// The open frame's top padding (`.player-open`), above the stage.
const OPEN_FRAME_TOP = 4;
// Of each side of the window at least this much (all of a shorter side) on one monitor keeps it within
// reach; `window.set_position` keeps as much. Users put pets at edges and across seams on purpose.
export const MIN_VISIBLE_PX = 48;

export interface LogicalRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Nearest whole number, a half going towards positive infinity (−2.5 → −2).
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

export function windowSize(controller: PlayerController): { width: number; height: number } {
  if (!controller.panelOpen) return { width: COMPACT_SIZE, height: COMPACT_SIZE };
  return { width: OPEN_WIDTH, height: controller.pack ? OPEN_HEIGHT_WITH_PACK : OPEN_HEIGHT_EMPTY };
}

export async function monitorList(shell: PlayerShell): Promise<Monitor[]> {
  try {
    return await shell.petWindow.availableMonitors();
  } catch {
    return [];
  }
}

// Left and top edges inclusive, right and bottom exclusive; the first of overlapping monitors wins.
export async function findMonitorAt(
  shell: PlayerShell,
  monitors: Monitor[],
  point: PhysicalPosition,
): Promise<Monitor | null> {
  const holder = monitors.find(
    ({ position, size }) =>
      point.x >= position.x &&
      point.x < position.x + size.width &&
      point.y >= position.y &&
      point.y < position.y + size.height,
  );
  if (holder) return holder;
  try {
    return await shell.petWindow.primaryMonitor();
  } catch {
    return null;
  }
}

export function logicalBounds(monitor: Monitor, windowScale: number): LogicalRect {
  const scale = monitor.scaleFactor || windowScale;
  return {
    left: monitor.position.x / scale,
    top: monitor.position.y / scale,
    width: monitor.size.width / scale,
    height: monitor.size.height / scale,
  };
}

// The corner nearest to `corner` (logical) that keeps a width × height window SCREEN_MARGIN inside
// `bounds`; where the window does not fit, the left or top margin wins.
export function placeWithin(bounds: LogicalRect, width: number, height: number, corner: { x: number; y: number }) {
  const maxX = bounds.left + bounds.width - width - SCREEN_MARGIN;
  const maxY = bounds.top + bounds.height - height - SCREEN_MARGIN;
  return {
    x: Math.max(bounds.left + SCREEN_MARGIN, Math.min(corner.x, maxX)),
    y: Math.max(bounds.top + SCREEN_MARGIN, Math.min(corner.y, maxY)),
  };
}

// "least": as little as the rule needs, where a hand put the window; "whole": wholly inside the nearest
// monitor, by the open panel's margins, where a changed layout left it.
export type PullBack = "least" | "whole";

function overlap(start: number, length: number, monitorStart: number, monitorLength: number): number {
  return Math.min(start + length, monitorStart + monitorLength) - Math.max(start, monitorStart);
}

// One coordinate of the corner, moved as little as needed for the rule's part of `length` to lie
// within [start, start + extent).
function clampAxis(at: number, length: number, start: number, extent: number): number {
  const visible = Math.min(length, MIN_VISIBLE_PX);
  return Math.max(start + visible - length, Math.min(at, start + extent - visible));
}

// Distance along one axis to [start, start + length), whose far edge belongs to the next monitor.
function gap(value: number, start: number, length: number): number {
  if (value < start) return start - value;
  return value >= start + length ? value - (start + length) + 1 : 0;
}

// Distance from the point to the monitor's rectangle, 0 inside; ties go to the first in the list.
export function nearestMonitor(monitors: Monitor[], point: PhysicalPosition): Monitor | null {
  let best: Monitor | null = null;
  let bestDistance = Infinity;
  for (const monitor of monitors) {
    const { position, size } = monitor;
    const dx = gap(point.x, position.x, size.width);
    const dy = gap(point.y, position.y, size.height);
    const distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      best = monitor;
      bestDistance = distance;
    }
  }
  return best;
}

// The logical corner to move a window of `size` (logical) at `corner` (physical) to, or null when it is
// within reach where it is (or there is no monitor to bring it to).
export function pullBack(
  monitors: Monitor[],
  corner: PhysicalPosition,
  size: { width: number; height: number },
  scale: number,
  pull: PullBack,
): { x: number; y: number } | null {
  const width = size.width * scale;
  const height = size.height * scale;
  const reachable = monitors.some(
    ({ position, size: extent }) =>
      overlap(corner.x, width, position.x, extent.width) >= Math.min(size.width, MIN_VISIBLE_PX) * scale &&
      overlap(corner.y, height, position.y, extent.height) >= Math.min(size.height, MIN_VISIBLE_PX) * scale,
  );
  const monitor = nearestMonitor(monitors, { x: corner.x + width / 2, y: corner.y + height / 2 });
  if (reachable || !monitor) return null;
  const bounds = logicalBounds(monitor, scale);
  const at = { x: corner.x / scale, y: corner.y / scale };
  if (pull === "whole") return placeWithin(bounds, size.width, size.height, at);
  return {
    x: clampAxis(at.x, size.width, bounds.left, bounds.width),
    y: clampAxis(at.y, size.height, bounds.top, bounds.height),
  };
}

// The open window's corner less the compact one's, so that the pet stays put: with a pack the stage
// keeps its place on the screen; without one the panel is centred where the compact window was.
export function openOffset(withPack: boolean): { x: number; y: number } {
  return {
    x: (OPEN_WIDTH - COMPACT_SIZE) / 2,
    y: withPack ? OPEN_FRAME_TOP : (OPEN_HEIGHT_EMPTY - COMPACT_SIZE) / 2,
  };
}

// Back to where the compact window stood when the panel opened, unless something moved the window
// while it was open (a drag, a recall, a monitor change): then to where the open one showed the stage.
async function leavePanel(controller: PlayerController): Promise<void> {
  const back = controller.panelReturn;
  controller.panelReturn = null;
  if (!back) return;
  const { petWindow } = controller.shell;
  let at = back.corner;
  if (controller.relocations !== back.relocations) {
    const corner = await petWindow.outerPosition();
    const scale = await petWindow.scaleFactor();
    at = { x: corner.x / scale + back.offset.x, y: corner.y / scale + back.offset.y };
    const size = { width: COMPACT_SIZE, height: COMPACT_SIZE };
    const physical = { x: at.x * scale, y: at.y * scale };
    at = pullBack(await monitorList(controller.shell), physical, size, scale, "least") ?? at;
  }
  await petWindow.setPosition(roundHalfUp(at.x), roundHalfUp(at.y));
}

// A failed shell call ends the sequence where it is; the window keeps what it has reached.
export async function layoutWindow(controller: PlayerController): Promise<void> {
  const open = controller.panelOpen;
  const { width, height } = windowSize(controller);
  const shell = controller.shell;
  try {
    if (!open) {
      await shell.petWindow.setSize(width, height);
      return await leavePanel(controller);
    }
    // Read before growing: a window manager may push a window that grows past the screen's edge.
    const corner = await shell.petWindow.outerPosition();
    const scale = await shell.petWindow.scaleFactor();
    await shell.petWindow.setSize(width, height);
    let at = { x: corner.x / scale, y: corner.y / scale };
    if (!controller.panelReturn) {
      const offset = openOffset(controller.pack !== null);
      controller.panelReturn = { corner: at, offset, relocations: controller.relocations };
      at = { x: at.x - offset.x, y: at.y - offset.y };
    }
    const monitors = await monitorList(shell);
    const centre = { x: (at.x + width / 2) * scale, y: (at.y + height / 2) * scale };
    const monitor = await findMonitorAt(shell, monitors, centre);
    if (!monitor) return;
    const { x, y } = placeWithin(logicalBounds(monitor, scale), width, height, at);
    await shell.petWindow.setPosition(roundHalfUp(x), roundHalfUp(y));
  } catch {
    // Nothing to show: the step simply ends.
  }
}

// Sizes the window now and after every change of the panel or the pack, one sequence at a time: changes
// made meanwhile give one more sequence for their end state, so a quick close never finds the opening's
// placement half done.
export function startWindowSizing(controller: PlayerController): () => void {
  let stopped = false;
  let running = false;
  let again = false;
  const run = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      await layoutWindow(controller);
    } while (again && !stopped);
    running = false;
  };
  // Changes made together in one handler (a load installs its pack and closes the panel) count as one.
  let queued = false;
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (!stopped) void run();
    });
  };
  void run();
  const unsubscribe = controller.subscribe((field) => {
    if (field === "panelOpen" || field === "pack") queue();
  });
  return () => {
    stopped = true;
    unsubscribe();
  };
}
