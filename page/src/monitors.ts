// The window never strands off the monitors, and is never moved where it can still be reached: after
// a change of the monitor layout (and once at start) and at the end of a drag, a window that shows less
// than the host's `window.set_position` rule keeps on every monitor is pulled back. Also the recall,
// which brings it to the middle of the pointer's monitor.
import type { PlayerController } from "./controller";
import { findMonitorAt, monitorList, placeWithin, pullBack, roundHalfUp, windowSize, type PullBack } from "./layout";
import { listenWhereSent } from "./shell";

// A failed shell call ends the step silently, as every placement does.
export async function keepOnMonitors(controller: PlayerController, pull: PullBack): Promise<void> {
  const { petWindow } = controller.shell;
  try {
    const corner = await petWindow.outerPosition();
    const scale = await petWindow.scaleFactor();
    const monitors = await monitorList(controller.shell);
    const target = pullBack(monitors, corner, windowSize(controller), scale, pull);
    if (!target) return;
    controller.relocations += 1;
    await petWindow.setPosition(roundHalfUp(target.x), roundHalfUp(target.y));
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

  const place = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      // The user's hand decides where a dragged window goes.
      if (!stopped && !controller.isDragging) await keepOnMonitors(controller, "whole");
    } while (again && !stopped);
    running = false;
  };

  // An open panel at start is placed by the window sizing, wholly inside its monitor.
  if (!controller.panelOpen) void place();
  const unlisten = listenWhereSent(controller.capabilities, "monitors_changed", () =>
    controller.shell.petWindow.onMonitorsChanged(() => {
      // A glide towards a monitor that may be gone stops here; the placement puts the window right.
      controller.relocations += 1;
      void place();
    }),
  );
  return () => {
    stopped = true;
    unlisten();
  };
}
