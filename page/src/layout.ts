// The window's two shapes: a compact square around the stage, or a tall column with the panel,
// pulled back inside its monitor whenever the panel opens.
import type { PlayerController, PlayerShell } from "./controller";
import type { Monitor, PhysicalPosition } from "./shell";

export const COMPACT_SIZE = 224;
export const OPEN_WIDTH = 260;
export const OPEN_HEIGHT_EMPTY = 420;
export const OPEN_HEIGHT_WITH_PACK = 650;
export const SCREEN_MARGIN = 8;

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

// A failed shell call ends the sequence where it is; the window keeps what it has reached.
export async function layoutWindow(controller: PlayerController): Promise<void> {
  const open = controller.panelOpen;
  const { width, height } = windowSize(controller);
  const shell = controller.shell;
  try {
    await shell.petWindow.setSize(width, height);
    // Closing never moves the window: the compact one keeps the open one's corner.
    if (!open) return;
    const corner = await shell.petWindow.outerPosition();
    const scale = await shell.petWindow.scaleFactor();
    const monitors = await monitorList(shell);
    const centre = { x: corner.x + (width * scale) / 2, y: corner.y + (height * scale) / 2 };
    const monitor = await findMonitorAt(shell, monitors, centre);
    if (!monitor) return;
    const { x, y } = placeWithin(logicalBounds(monitor, scale), width, height, {
      x: corner.x / scale,
      y: corner.y / scale,
    });
    await shell.petWindow.setPosition(roundHalfUp(x), roundHalfUp(y));
  } catch {
    // Nothing to show: the step simply ends.
  }
}

// Sizes the window now and after every change of the panel or the pack. Changes made together in
// one handler (a load installs its pack and closes the panel) give one sequence for their end state.
export function startWindowSizing(controller: PlayerController): () => void {
  let queued = false;
  let stopped = false;
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (!stopped) void layoutWindow(controller);
    });
  };
  void layoutWindow(controller);
  const unsubscribe = controller.subscribe((field) => {
    if (field === "panelOpen" || field === "pack") queue();
  });
  return () => {
    stopped = true;
    unsubscribe();
  };
}
