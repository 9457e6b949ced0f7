// The pet window, as the host lets the page see and move it. Positions and sizes the host
// reports are physical pixels; those the page sets are logical pixels.
import type { ListenedEvent } from "./bridge-names.generated";
import { invoke, onShellEvent } from "./invoke";

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string;
  scaleFactor: number;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
}

export type MovedHandler = (position: PhysicalPosition) => void;

// A subscription to one of the window's events; resolves with the function that ends it.
async function listen<P>(event: ListenedEvent, handler: (payload: P) => void): Promise<() => Promise<void>> {
  const id = await invoke<number>("window.listen", { event });
  const stopEvents = onShellEvent(event, (payload) => {
    const received = payload as P & { id: number };
    if (received.id === id) handler(received);
  });
  return async () => {
    stopEvents();
    await invoke<null>("window.unlisten", { id });
  };
}

export const petWindow = {
  label: () => invoke<string>("window.label"),
  outerPosition: () => invoke<PhysicalPosition>("window.outer_position"),
  innerSize: () => invoke<PhysicalSize>("window.inner_size"),
  scaleFactor: () => invoke<number>("window.scale_factor"),
  availableMonitors: () => invoke<Monitor[]>("window.available_monitors"),
  primaryMonitor: () => invoke<Monitor | null>("window.primary_monitor"),
  setSize: (width: number, height: number) => invoke<null>("window.set_size", { width, height }),
  setPosition: (x: number, y: number) => invoke<null>("window.set_position", { x, y }),
  startDragging: () => invoke<null>("window.start_dragging"),
  close: () => invoke<null>("window.close"),
  // Newer than the base contract: asked only of a host that offers them (`HostCapabilities`).
  show: () => invoke<null>("window.show"),
  hide: () => invoke<null>("window.hide"),
  setClickThrough: (enabled: boolean) => invoke<null>("window.set_click_through", { enabled }),
  cursorPosition: () => invoke<PhysicalPosition>("window.cursor_position"),

  onMoved: (handler: MovedHandler) =>
    listen<{ x: number; y: number }>("moved", (moved) => handler({ x: moved.x, y: moved.y })),
  onMonitorsChanged: (handler: () => void) => listen("monitors_changed", () => handler()),
  // Whether a full-screen window other than the pet is active on the pet's monitor; heard once at
  // once and then on every change.
  onFullScreen: (handler: (active: boolean) => void) =>
    listen<{ active: boolean }>("full_screen", (event) => handler(event.active === true)),
  // The program was started again while it runs: the later start asks for the pet and ends.
  // The program was started again; with several pets, where this one's compact window is to come back to
  // (logical px).
  onActivated: (handler: (at: { x: number; y: number } | null) => void) =>
    listen<{ at?: { x?: unknown; y?: unknown } }>("activated", (event) => {
      const { x, y } = event.at ?? {};
      handler(typeof x === "number" && typeof y === "number" ? { x, y } : null);
    }),
  // A local file dropped on the window, by its path.
  onFileDropped: (handler: (path: string) => void) =>
    listen<{ path: unknown }>("file_dropped", (event) => {
      if (typeof event.path === "string") handler(event.path);
    }),
};
