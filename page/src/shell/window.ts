// The pet window, as the host lets the page see and move it. Positions and sizes the host
// reports are physical pixels; those the page sets are logical pixels.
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

  // Resolves with the function that ends the subscription.
  async onMoved(handler: MovedHandler): Promise<() => Promise<void>> {
    const id = await invoke<number>("window.listen", { event: "moved" });
    const stopEvents = onShellEvent("moved", (payload) => {
      const moved = payload as { id: number; x: number; y: number };
      if (moved.id === id) handler({ x: moved.x, y: moved.y });
    });
    return async () => {
      stopEvents();
      await invoke<null>("window.unlisten", { id });
    };
  },
};
