// The window never strands off the monitors: after a change of the monitor layout (and once at
// start) a window no longer wholly on one monitor is pulled inside the nearest, by the open panel's
// placement rules. Also the recall, which brings it to the middle of the pointer's monitor.
import type { PlayerController } from "./controller";
import { findMonitorAt, monitorList, logicalBounds, placeWithin, roundHalfUp, windowSize } from "./layout";
import type { Monitor, PhysicalPosition } from "./shell";

interface PhysicalRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

function holds(monitor: Monitor, rect: PhysicalRect): boolean {
  const { position, size } = monitor;
  return (
    rect.x >= position.x &&
    rect.y >= position.y &&
    rect.x + rect.width <= position.x + size.width &&
    rect.y + rect.height <= position.y + size.height
  );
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

// A failed shell call ends the step silently, as every placement does.
export async function keepOnMonitors(controller: PlayerController): Promise<void> {
  const { petWindow } = controller.shell;
  const { width, height } = windowSize(controller);
  try {
    const corner = await petWindow.outerPosition();
    const scale = await petWindow.scaleFactor();
    const monitors = await monitorList(controller.shell);
    const rect = { x: corner.x, y: corner.y, width: width * scale, height: height * scale };
    if (monitors.length === 0 || monitors.some((monitor) => holds(monitor, rect))) return;
    const monitor = nearestMonitor(monitors, { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 })!;
    const { x, y } = placeWithin(logicalBounds(monitor, scale), width, height, {
      x: corner.x / scale,
      y: corner.y / scale,
    });
    controller.relocations += 1;
    await petWindow.setPosition(roundHalfUp(x), roundHalfUp(y));
  } catch {
    // The window stays where it is.
  }
}

// The middle of the work area of the monitor under the pointer, inside its margins.
export async function recallToPointer(controller: PlayerController): Promise<void> {
  const { petWindow } = controller.shell;
  controller.relocations += 1;
  const { width, height } = windowSize(controller);
  // Without the pointer's place, the pet shows where it is.
  if (!(await controller.capabilities).offers("window.cursor_position")) return;
  try {
    const pointer = await petWindow.cursorPosition();
    const scale = await petWindow.scaleFactor();
    const monitor = await findMonitorAt(controller.shell, await monitorList(controller.shell), pointer);
    if (!monitor) return;
    const monitorScale = monitor.scaleFactor || scale;
    const area = {
      left: monitor.workArea.position.x / monitorScale,
      top: monitor.workArea.position.y / monitorScale,
      width: monitor.workArea.size.width / monitorScale,
      height: monitor.workArea.size.height / monitorScale,
    };
    const middle = { x: area.left + (area.width - width) / 2, y: area.top + (area.height - height) / 2 };
    const { x, y } = placeWithin(area, width, height, middle);
    await petWindow.setPosition(roundHalfUp(x), roundHalfUp(y));
  } catch {
    // Shown where it is.
  }
}

// Places once at start and once after each change; changes that arrive during a placement give one
// more placement after it, not one each.
export function startMonitorWatch(controller: PlayerController): () => void {
  let stopped = false;
  let running = false;
  let again = false;
  let unlisten: (() => Promise<void>) | null = null;

  const place = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      // The user's hand decides where a dragged window goes.
      if (!stopped && !controller.isDragging) await keepOnMonitors(controller);
    } while (again && !stopped);
    running = false;
  };

  // An open panel at start is placed by the window sizing, by the same rule.
  if (!controller.panelOpen) void place();
  void controller.capabilities.then((host) => {
    // A host without the event: monitor changes go unnoticed, as before.
    if (stopped || !host.sends("monitors_changed")) return;
    controller.shell.petWindow
      .onMonitorsChanged(() => {
        // A glide towards a monitor that may be gone stops here; the placement puts the window right.
        controller.relocations += 1;
        void place();
      })
      .then(
        (stop) => {
          if (stopped) void stop().catch(() => {});
          else unlisten = stop;
        },
        () => {},
      );
  });
  return () => {
    stopped = true;
    if (unlisten) void unlisten().catch(() => {});
  };
}
