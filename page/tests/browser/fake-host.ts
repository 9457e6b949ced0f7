// A stand-in for the native host, installed into the page before its script runs
// (`addInitScript(installFakeHost, config)`). It answers the bridge's requests from a simulated window,
// monitors, file dialog and pack replies, and offers tests `window.__fakeHost` to steer and inspect it.
// The function is sent to the browser as source text, so it must not use anything from outside itself.

export interface FakeMonitor {
  name: string;
  scaleFactor: number;
  position: { x: number; y: number };
  size: { width: number; height: number };
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
}

export type FakeReply = { value: unknown } | { error: string };

export interface FakeHostConfig {
  // Local storage entries put in place before the first page load of the context.
  storage?: Record<string, string>;
  // Replies of `load_pack_from_path`, by path; an unknown path fails with a not-found text.
  packs?: Record<string, FakeReply>;
  // Replies of `dialog.open`, used in turn; when they run out the dialog is cancelled.
  dialog?: FakeReply[];
  // The window's outer position (physical px) and scale factor.
  window?: { x: number; y: number; scale: number };
  monitors?: FakeMonitor[];
  primary?: number | null;
  // Commands that fail, with the failure text.
  failing?: Record<string, string>;
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  at: number;
}

export interface FakeHostApi {
  calls: FakeCall[];
  window: { x: number; y: number; width: number; height: number; scale: number };
  // Moves the window as a drag would (physical px) and tells every moved listener.
  move(x: number, y: number): void;
  listeners(): number;
}

export function installFakeHost(config: FakeHostConfig): void {
  const w = window as unknown as Record<string, any>;
  if (config.storage && !sessionStorage.getItem("fake-host.seeded")) {
    for (const [key, value] of Object.entries(config.storage)) localStorage.setItem(key, value);
    sessionStorage.setItem("fake-host.seeded", "1");
  }
  const scale = config.window?.scale ?? 1;
  const fullHd = {
    name: "FAKE-1",
    scaleFactor: scale,
    position: { x: 0, y: 0 },
    size: { width: 1920 * scale, height: 1080 * scale },
    workArea: { position: { x: 0, y: 0 }, size: { width: 1920 * scale, height: 1040 * scale } },
  };
  const monitors = config.monitors ?? [fullHd];
  const primaryIndex = config.primary === undefined ? 0 : config.primary;
  const state = { x: config.window?.x ?? 848, y: config.window?.y ?? 428, width: 224 * scale, height: 224 * scale, scale };
  const dialogReplies = [...(config.dialog ?? [])];
  const subscriptions = new Set<number>();
  let nextSubscription = 1;

  const emitMoved = () => {
    for (const id of subscriptions) w.__peluShellEvent?.("moved", { id, x: state.x, y: state.y });
  };

  const answer = (cmd: string, args: Record<string, any>): FakeReply => {
    const failure = config.failing?.[cmd];
    if (failure !== undefined) return { error: failure };
    switch (cmd) {
      case "load_pack_from_path":
        if (typeof args.path !== "string") return { error: "參數 path 無效：load_pack_from_path" };
        return config.packs?.[args.path] ?? { error: `找不到角色包檔案：${args.path}` };
      case "window.label":
        return { value: "pet" };
      case "window.outer_position":
        return { value: { x: state.x, y: state.y } };
      case "window.inner_size":
        return { value: { width: state.width, height: state.height } };
      case "window.scale_factor":
        return { value: state.scale };
      case "window.available_monitors":
        return { value: monitors };
      case "window.primary_monitor":
        return { value: primaryIndex === null ? null : monitors[primaryIndex] ?? null };
      case "window.set_size":
        state.width = args.width * state.scale;
        state.height = args.height * state.scale;
        return { value: null };
      case "window.set_position":
        state.x = args.x * state.scale;
        state.y = args.y * state.scale;
        emitMoved();
        return { value: null };
      case "window.start_dragging":
      case "window.close":
        return { value: null };
      case "window.listen": {
        // A host of the base contract: "moved" is its only event.
        if (args.event !== "moved") return { error: `命令 window.listen 的參數 event 無效：需要"moved"` };
        const id = nextSubscription++;
        subscriptions.add(id);
        return { value: id };
      }
      case "window.unlisten":
        subscriptions.delete(args.id);
        return { value: null };
      case "dialog.open":
        return dialogReplies.shift() ?? { value: null };
      case "app.name":
        return { value: "Pelu Pet Player" };
      case "app.version":
        return { value: "0.2.2" };
      default:
        return { error: `未知的指令：${cmd}` };
    }
  };

  const api: FakeHostApi = {
    calls: [],
    window: state,
    move(x, y) {
      state.x = x;
      state.y = y;
      emitMoved();
    },
    listeners: () => subscriptions.size,
  };
  w.__fakeHost = api;
  w.webkit = {
    messageHandlers: {
      pelu: {
        postMessage(message: { cmd: string; args: Record<string, unknown> }) {
          api.calls.push({ cmd: message.cmd, args: message.args, at: Date.now() });
          const reply = answer(message.cmd, message.args ?? {});
          // Replies come back as promise continuations, never timers, so a paused page clock holds nothing up.
          return "error" in reply ? Promise.reject(new Error(reply.error)) : Promise.resolve(reply.value);
        },
      },
    },
  };
}
