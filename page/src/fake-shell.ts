// A host for unit tests: a simulated window on simulated monitors, scripted pack and dialog replies,
// failures on demand, and a log of every call.
import type { PlayerShell } from "./controller";
import type { LoadedPack } from "./pack";
import type { MenuItem, Monitor } from "./shell";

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
  pointer = { x: 960, y: 540 };
  autostartEntry = false;
  // Operation name (as in `calls`) to failure text; an event subscription as "window.listen <event>".
  failing = new Map<string, string>();
  private movedHandlers = new Map<number, (position: { x: number; y: number }) => void>();
  private monitorHandlers = new Map<number, () => void>();
  private fullScreenHandlers = new Map<number, (active: boolean) => void>();
  private menuHandlers = new Set<(item: MenuItem) => void>();
  private nextSubscription = 1;

  // A host of the base contract: every newer operation is an unknown command, every newer event an
  // invalid argument of window.listen.
  static readonly NEWER_OPERATIONS = [
    "window.show",
    "window.hide",
    "window.set_click_through",
    "window.cursor_position",
    "app.set_status_menu",
    "app.autostart",
    "app.set_autostart",
  ];
  likeBaseHost(): this {
    for (const cmd of FakeShell.NEWER_OPERATIONS) this.failing.set(cmd, `未知的命令：${cmd}`);
    for (const event of ["monitors_changed", "full_screen"])
      this.failing.set(`window.listen ${event}`, `命令 window.listen 的參數 event 無效：需要"moved"`);
    return this;
  }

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
      show: async () => (this.record("window.show"), null),
      hide: async () => (this.record("window.hide"), null),
      setClickThrough: async (enabled) => (this.record("window.set_click_through", { enabled }), null),
      cursorPosition: async () => (this.record("window.cursor_position"), { ...this.pointer }),
      onMonitorsChanged: async (handler) => this.subscribe("monitors_changed", this.monitorHandlers, handler),
      onFullScreen: async (handler) => this.subscribe("full_screen", this.fullScreenHandlers, handler),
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
    desktop: {
      setStatusMenu: async (state) => (this.record("app.set_status_menu", { ...state }), null),
      autostart: async () => (this.record("app.autostart"), this.autostartEntry),
      setAutostart: async (enabled) => {
        this.record("app.set_autostart", { enabled });
        this.autostartEntry = enabled;
        return null;
      },
      onMenu: (handler) => {
        this.menuHandlers.add(handler);
        return () => this.menuHandlers.delete(handler);
      },
    },
  };

  // The user chose an item of the status-area menu.
  emitMenu(item: MenuItem): void {
    for (const handler of this.menuHandlers) handler(item);
  }

  emitMonitorsChanged(): void {
    for (const handler of this.monitorHandlers.values()) handler();
  }

  emitFullScreen(active: boolean): void {
    for (const handler of this.fullScreenHandlers.values()) handler(active);
  }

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

  private async subscribe<H>(event: string, handlers: Map<number, H>, handler: H): Promise<() => Promise<void>> {
    this.record("window.listen", { event });
    const id = this.nextSubscription++;
    handlers.set(id, handler);
    return async () => {
      this.record("window.unlisten", { id });
      handlers.delete(id);
    };
  }

  private record(cmd: string, args: Record<string, unknown> = {}): void {
    this.calls.push({ cmd, args });
    const failure = this.failing.get(cmd) ?? (typeof args.event === "string" ? this.failing.get(`${cmd} ${args.event}`) : undefined);
    if (failure !== undefined) throw failure;
  }
}
