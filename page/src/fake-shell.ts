// A host for unit tests: a simulated window on simulated monitors, scripted pack and dialog replies,
// failures on demand, and a log of every call.
import type { PlayerShell } from "./controller";
import type { LoadedPack } from "./pack";
import type { Monitor } from "./shell";

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
}

export function monitor(x: number, y: number, width: number, height: number, scaleFactor = 1, name = "M"): Monitor {
  const position = { x, y };
  const size = { width, height };
  return { name, scaleFactor, position, size, workArea: { position, size } };
}

export class FakeShell {
  calls: ShellCall[] = [];
  position = { x: 0, y: 0 };
  scale = 1;
  monitors: Monitor[] = [monitor(0, 0, 1920, 1080)];
  primary: Monitor | null = this.monitors[0];
  packs = new Map<string, LoadedPack | string>();
  dialogReplies: (string | null | Error)[] = [];
  // Operation name (as in `calls`) to failure text.
  failing = new Map<string, string>();
  private movedHandlers = new Map<number, (position: { x: number; y: number }) => void>();
  private nextSubscription = 1;

  readonly shell: PlayerShell = {
    invoke: async <T>(cmd: string, args: Record<string, unknown> = {}) => {
      this.record(cmd, args);
      if (cmd !== "load_pack_from_path") throw `未知的指令：${cmd}`;
      const reply = this.packs.get(String(args.path));
      if (reply === undefined) throw `找不到角色包檔案：${String(args.path)}`;
      if (typeof reply === "string") throw reply;
      return reply as T;
    },
    openFile: async (options) => {
      this.record("dialog.open", { ...options });
      const reply = this.dialogReplies.shift() ?? null;
      if (reply instanceof Error) throw reply.message;
      return reply;
    },
    petWindow: {
      label: async () => (this.record("window.label"), "pet"),
      outerPosition: async () => (this.record("window.outer_position"), { ...this.position }),
      innerSize: async () => (this.record("window.inner_size"), { width: 224, height: 224 }),
      scaleFactor: async () => (this.record("window.scale_factor"), this.scale),
      availableMonitors: async () => (this.record("window.available_monitors"), this.monitors),
      primaryMonitor: async () => (this.record("window.primary_monitor"), this.primary),
      setSize: async (width, height) => (this.record("window.set_size", { width, height }), null),
      setPosition: async (x, y) => {
        this.record("window.set_position", { x, y });
        this.position = { x: x * this.scale, y: y * this.scale };
        return null;
      },
      startDragging: async () => (this.record("window.start_dragging"), null),
      close: async () => (this.record("window.close"), null),
      onMoved: async (handler) => {
        this.record("window.listen");
        const id = this.nextSubscription++;
        this.movedHandlers.set(id, handler);
        return async () => {
          this.record("window.unlisten", { id });
          this.movedHandlers.delete(id);
        };
      },
    },
  };

  // The window moved, as during a native drag.
  emitMoved(): void {
    for (const handler of this.movedHandlers.values()) handler({ ...this.position });
  }

  subscriptions(): number {
    return this.movedHandlers.size;
  }

  argsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  private record(cmd: string, args: Record<string, unknown> = {}): void {
    this.calls.push({ cmd, args });
    const failure = this.failing.get(cmd);
    if (failure !== undefined) throw failure;
  }
}
