// A stand-in for the native host at the bridge itself: it defines
// `window.webkit.messageHandlers.pelu.postMessage` and answers the requests of docs/bridge.md from a
// simulated window, monitors, file dialog and pack replies, failing with exactly the host's texts.
// Unit tests call `installFakeHost` in their DOM; browser tests hand `startFakeHost` to
// `addInitScript`, which sends it as source text, so it uses nothing from outside itself but the
// bridge's names, which come in its argument.
import {
  BRIDGE_NAMES,
  type BridgeNames,
  type ListenedEvent,
  type Operation,
} from "../../src/shell/bridge-names.generated";

export interface FakeMonitor {
  name: string;
  scaleFactor: number;
  position: { x: number; y: number };
  size: { width: number; height: number };
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
}

export type FakeReply = { value: unknown } | { error: string };

export interface FakeHostConfig {
  // Local storage entries put in place before the first page load of a browser context.
  storage?: Record<string, string>;
  // Replies of `load_pack_from_path`, by path, sheets as base64; any other path is a file that is not
  // there. `pack.open` answers the same, each sheet a URL the fake serves its bytes at.
  packs?: Record<string, FakeReply>;
  // Replies of `dialog.open`, used in turn; when they run out the dialog is cancelled.
  dialog?: FakeReply[];
  // The answer of `app.packs_folder`.
  packsFolder?: string | null;
  // Replies of `pack.make`, by the dropped file's path; any other fails as a maker that cannot read it.
  made?: Record<string, FakeReply>;
  // The window's outer position (physical px) and scale factor.
  window?: { x: number; y: number; scale: number };
  monitors?: FakeMonitor[];
  // Index into `monitors`, or null for none.
  primary?: number | null;
  // Commands that fail, with the failure text.
  failing?: Record<string, string>;
  // The answer of `app.profile_usable`.
  profileUsable?: boolean;
  // The answer of `recovery_notice`: null, or why the page starts without its stored pack.
  recoveryNotice?: string | null;
  // A host of the base contract alone: newer operations are unknown commands, newer events refused.
  baseContract?: boolean;
  // Newer operations this host does not offer: unknown commands, left out of its capabilities (a
  // newer host that leaves the drawing of the character to the page, say).
  withoutOperations?: string[];
  // How the host words an unknown command's failure, before the command's name: each host's own.
  unknownCommandPrefix?: string;
  // The pointer on the screen (physical px) and whether the autostart entry exists.
  pointer?: { x: number; y: number };
  autostart?: boolean;
  // The page's pet, "pet" unless said, and the pack it was added with (`app.added_pack`).
  label?: string;
  addedPack?: string | null;
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  at: number;
}

// The live state; tests may change any of it between requests.
export interface FakeHostApi {
  calls: FakeCall[];
  window: { x: number; y: number; width: number; height: number; scale: number };
  monitors: FakeMonitor[];
  primary: FakeMonitor | null;
  packs: Record<string, FakeReply>;
  dialog: FakeReply[];
  packsFolder: string | null;
  made: Record<string, FakeReply>;
  failing: Record<string, string>;
  profileUsable: boolean;
  recoveryNotice: string | null;
  pointer: { x: number; y: number };
  autostartEntry: boolean;
  // The labels of the pets `app.add_pet` made, with their packs; whether this page's pet was removed.
  added: { label: string; path: string }[];
  removed: boolean;
  // The user chose an item of the status-area menu; `enabled` for a switch set on every pet.
  menu(item: string, enabled?: boolean): void;
  // The monitor layout changed; and whether a full-screen window is now active on the pet's monitor.
  monitorsChanged(): void;
  fullScreen(active: boolean): void;
  // The program was started again while it runs; with several pets, the place it gives this one.
  activate(at?: { x: number; y: number }): void;
  // A local file dropped on the window, by its path.
  dropFile(path: string): void;
  // Tells every moved listener where the window is, as after a drag (physical px).
  move(x: number, y: number): void;
  listeners(): number;
  argsOf(cmd: string): Record<string, unknown>[];
  // Holds back the answers to the requests of `cmd` (those whose args `matches`) until the returned
  // function is called; they are answered then from the state of that moment.
  hold(cmd: string, matches?: (args: Record<string, unknown>) => boolean): () => void;
  // A pack as `pack.open` answered it, with the base64 text of each sheet in place of its URL.
  unserved<T>(pack: T): T;
}

export interface FakeHostSetup {
  config: FakeHostConfig;
  names: BridgeNames;
}

export function installFakeHost(config: FakeHostConfig = {}): FakeHostApi {
  return startFakeHost({ config, names: BRIDGE_NAMES });
}

export function startFakeHost({ config, names }: FakeHostSetup): FakeHostApi {
  const w = window as unknown as Record<string, any>;
  if (config.storage && !sessionStorage.getItem("fake-host.seeded")) {
    for (const [key, value] of Object.entries(config.storage)) localStorage.setItem(key, value);
    sessionStorage.setItem("fake-host.seeded", "1");
  }

  // The host's own texts (src/shell, src/app, the pack loader).
  const unknownCommand = (cmd: string) => `${config.unknownCommandPrefix ?? "未知的命令："}${cmd}`;
  const notAllowed = (cmd: string) => `不允許的操作：${cmd}`;
  const invalidArgument = (cmd: string, name: string, expected: string) =>
    `命令 ${cmd} 的參數 ${name} 無效：需要${expected}`;
  const PACK_NOT_FOUND = "找不到 PeluPack 檔案，請重新匯入。";
  const FILTERS_EXPECTED = "含 name 與 extensions 的篩選清單";
  // Operations the host knows but the page may not call: refused, not unknown.
  const REFUSED = new Set<string>(names.refusedOperations);
  const NEWER = new Set<string>(names.newerOperations);
  const NEWER_EVENTS = new Set<string>(names.newerEvents);
  const WITHOUT = new Set<string>(config.withoutOperations ?? []);
  const OFFERED = names.newerOperations.filter((name) => !WITHOUT.has(name));
  const KNOWN = new Set<string>([...names.baseOperations, ...OFFERED]);
  // What `window.listen` takes here, and its failure's words for them: "a"、"b" 或 "c".
  const LISTENED = names.listenedEvents.filter((event) => !config.baseContract || !NEWER_EVENTS.has(event));
  const listenedText = LISTENED.map((event) => `"${event}"`)
    .join("、")
    .replace(/、(?=[^、]*$)/, " 或 ");
  const MENU_STATE = ["hidden", "paused", "clickThrough", "hideOnFullScreen"];
  const label = config.label ?? "pet";

  const scale = config.window?.scale ?? 1;
  const fullHd: FakeMonitor = {
    name: "FAKE-1",
    scaleFactor: scale,
    position: { x: 0, y: 0 },
    size: { width: 1920 * scale, height: 1080 * scale },
    workArea: { position: { x: 0, y: 0 }, size: { width: 1920 * scale, height: 1040 * scale } },
  };
  const monitors = config.monitors ?? [fullHd];
  const primary = config.primary === undefined ? 0 : config.primary;
  // Subscription ids, by event.
  const subscriptions = new Map<string, Set<number>>(LISTENED.map((event) => [event, new Set()]));
  const send = (event: ListenedEvent, payload: Record<string, unknown>) => {
    for (const id of subscriptions.get(event) ?? []) w.__peluShellEvent?.(event, { id, ...payload });
  };
  let nextSubscription = 1;
  // What `pack.open` serves: each sheet's URL and its base64 text. Blob URLs, so that a browser draws
  // them as it draws the host's own.
  const servedSheets = new Map<string, string>();
  const serve = (sheet: string): string => {
    const bytes = Uint8Array.from(atob(sheet), (c) => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    servedSheets.set(url, sheet);
    return url;
  };
  const servedPack = (reply: FakeReply): FakeReply => {
    if (!("value" in reply)) return reply;
    const pack = reply.value as Record<string, any>;
    const served: Record<string, any> = {
      ...pack,
      custom_actions: pack.custom_actions.map((action: any) => ({ ...action, sprite: serve(action.sprite) })),
    };
    for (const state of ["idle", "sleeping", "walking", "dragging"])
      if (typeof pack[state] === "string") served[state] = serve(pack[state]);
    return { value: served };
  };
  const unserve = (value: any): any =>
    typeof value === "string"
      ? (servedSheets.get(value) ?? value)
      : Array.isArray(value)
        ? value.map(unserve)
        : typeof value === "object" && value !== null
          ? Object.fromEntries(Object.entries(value).map(([key, item]) => [key, unserve(item)]))
          : value;
  const holds: { cmd: string; matches: (args: Record<string, unknown>) => boolean; released: Promise<void> }[] = [];

  const api: FakeHostApi = {
    calls: [],
    window: { x: config.window?.x ?? 848, y: config.window?.y ?? 428, width: 224 * scale, height: 224 * scale, scale },
    monitors,
    primary: primary === null ? null : (monitors[primary] ?? null),
    packs: { ...config.packs },
    dialog: [...(config.dialog ?? [])],
    packsFolder: config.packsFolder === undefined ? "/usr/share/pelu-pet-player/packs" : config.packsFolder,
    made: { ...config.made },
    failing: { ...config.failing },
    profileUsable: config.profileUsable ?? true,
    recoveryNotice: config.recoveryNotice ?? null,
    pointer: { ...(config.pointer ?? { x: 960, y: 540 }) },
    autostartEntry: config.autostart ?? false,
    added: [],
    removed: false,
    menu: (item, enabled) => w.__peluShellEvent?.("menu", enabled === undefined ? { item } : { item, enabled }),
    monitorsChanged: () => send("monitors_changed", {}),
    fullScreen: (active) => send("full_screen", { active }),
    activate: (at) => send("activated", at ? { at } : {}),
    dropFile: (path) => send("file_dropped", { path }),
    move(x, y) {
      api.window.x = x;
      api.window.y = y;
      send("moved", { x, y });
    },
    listeners: () => subscriptions.get("moved")!.size,
    argsOf: (cmd) => api.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    hold(cmd, matches = () => true) {
      let release!: () => void;
      holds.push({ cmd, matches, released: new Promise<void>((resolve) => (release = resolve)) });
      return release;
    },
    unserved: (pack) => unserve(pack),
  };

  const text = (args: Record<string, any>, cmd: string, name: string): string | FakeReply =>
    typeof args[name] === "string" ? args[name] : { error: invalidArgument(cmd, name, "字串") };
  const number = (args: Record<string, any>, cmd: string, name: string): number | FakeReply =>
    typeof args[name] === "number" && Number.isFinite(args[name])
      ? args[name]
      : { error: invalidArgument(cmd, name, "數字") };
  const flag = (args: Record<string, any>, cmd: string, name: string): boolean | FakeReply =>
    typeof args[name] === "boolean" ? args[name] : { error: invalidArgument(cmd, name, "布林值") };
  const wholeNumber = (
    args: Record<string, any>,
    cmd: string,
    name: string,
    min: number,
    max: number,
  ): number | FakeReply =>
    Number.isInteger(args[name]) && args[name] >= min && args[name] <= max
      ? args[name]
      : { error: invalidArgument(cmd, name, `介於 ${min} 到 ${max} 的整數`) };
  const utf8Bytes = (value: string) => new TextEncoder().encode(value).length;
  const isFilter = (filter: any) =>
    typeof filter === "object" &&
    filter !== null &&
    typeof filter.name === "string" &&
    Array.isArray(filter.extensions) &&
    filter.extensions.length <= 16;

  const answer = (cmd: string, args: Record<string, any>): FakeReply => {
    if (REFUSED.has(cmd)) return { error: notAllowed(cmd) };
    if (!KNOWN.has(cmd) || (config.baseContract && NEWER.has(cmd))) return { error: unknownCommand(cmd) };
    const failure = api.failing[cmd];
    if (failure !== undefined) return { error: failure };
    // Every operation of the bridge's table has its case here, or the type check fails.
    const operation = cmd as Operation;
    switch (operation) {
      case "load_pack_from_path": {
        const path = text(args, cmd, "path");
        if (typeof path !== "string") return path;
        return api.packs[path] ?? { error: PACK_NOT_FOUND };
      }
      case "pack.open": {
        const path = text(args, cmd, "path");
        if (typeof path !== "string") return path;
        return servedPack(api.packs[path] ?? { error: PACK_NOT_FOUND });
      }
      case "pack.make": {
        const path = text(args, cmd, "path");
        if (typeof path !== "string") return path;
        return api.made[path] ?? { error: "無法讀取動畫：找不到檔案" };
      }
      case "app.packs_folder":
        return { value: api.packsFolder };
      case "app.files_exist": {
        const paths = args.paths;
        if (!Array.isArray(paths) || paths.length > 16 || !paths.every((path) => typeof path === "string"))
          return { error: invalidArgument(cmd, "paths", "至多 16 個字串的清單") };
        // The files here are the packs of its table, those that fail to load among them.
        return { value: paths.map((path) => Object.hasOwn(api.packs, path)) };
      }
      case "window.label":
        return { value: label };
      case "window.outer_position":
        return { value: { x: api.window.x, y: api.window.y } };
      case "window.inner_size":
        return { value: { width: api.window.width, height: api.window.height } };
      case "window.scale_factor":
        return { value: api.window.scale };
      case "window.available_monitors":
        return { value: api.monitors };
      case "window.primary_monitor":
        return { value: api.primary };
      case "window.set_size": {
        const width = number(args, cmd, "width");
        if (typeof width !== "number") return width;
        const height = number(args, cmd, "height");
        if (typeof height !== "number") return height;
        if (Math.floor(width + 0.5) < 1) return { error: invalidArgument(cmd, "width", "正數") };
        if (Math.floor(height + 0.5) < 1) return { error: invalidArgument(cmd, "height", "正數") };
        api.window.width = Math.floor(width + 0.5) * api.window.scale;
        api.window.height = Math.floor(height + 0.5) * api.window.scale;
        return { value: null };
      }
      case "window.set_position": {
        const x = number(args, cmd, "x");
        if (typeof x !== "number") return x;
        const y = number(args, cmd, "y");
        if (typeof y !== "number") return y;
        // The host reports the move as the window manager does, to every listener.
        api.move(Math.floor(x + 0.5) * api.window.scale, Math.floor(y + 0.5) * api.window.scale);
        return { value: null };
      }
      case "window.start_dragging":
      case "window.close":
        return { value: null };
      case "window.listen": {
        const ids = typeof args.event === "string" ? subscriptions.get(args.event) : undefined;
        if (!ids) return { error: invalidArgument(cmd, "event", listenedText) };
        const id = nextSubscription++;
        ids.add(id);
        return { value: id };
      }
      case "window.unlisten": {
        const id = wholeNumber(args, cmd, "id", 1, 2147483647);
        if (typeof id !== "number") return id;
        for (const ids of subscriptions.values()) ids.delete(id);
        return { value: null };
      }
      case "window.show":
      case "window.hide":
        return { value: null };
      case "window.set_click_through": {
        const enabled = flag(args, cmd, "enabled");
        return typeof enabled === "boolean" ? { value: null } : enabled;
      }
      case "window.cursor_position":
        return { value: { ...api.pointer } };
      case "app.set_status_menu": {
        for (const name of MENU_STATE) {
          const value = flag(args, cmd, name);
          if (typeof value !== "boolean") return value;
        }
        if (args.name !== undefined && typeof args.name !== "string")
          return { error: invalidArgument(cmd, "name", "字串") };
        return { value: null };
      }
      case "app.add_pet": {
        const path = text(args, cmd, "path");
        if (typeof path !== "string") return path;
        if (api.added.length + 1 >= 16) return { error: "最多只能有 16 個角色" };
        const added = { label: `pet-${api.added.length + 2}`, path };
        api.added.push(added);
        return { value: added.label };
      }
      case "app.remove_pet":
        if (label === "pet") return { error: "第一個角色無法移除，只能隱藏" };
        api.removed = true;
        return { value: null };
      case "app.added_pack":
        return { value: config.addedPack ?? null };
      case "app.autostart":
        return { value: api.autostartEntry };
      case "app.set_autostart": {
        const enabled = flag(args, cmd, "enabled");
        if (typeof enabled !== "boolean") return enabled;
        api.autostartEntry = enabled;
        return { value: null };
      }
      case "dialog.open": {
        if (typeof args.title !== "string" || utf8Bytes(args.title) > 256)
          return { error: invalidArgument(cmd, "title", "不超過 256 位元組的字串") };
        if (!Array.isArray(args.filters) || args.filters.length > 16 || !args.filters.every(isFilter))
          return { error: invalidArgument(cmd, "filters", FILTERS_EXPECTED) };
        if (!config.baseContract && args.folder !== undefined && typeof args.folder !== "string")
          return { error: invalidArgument(cmd, "folder", "字串") };
        return api.dialog.shift() ?? { value: null };
      }
      case "app.name":
        return { value: "Pelu Pet Player" };
      case "app.version":
        return { value: "0.2.2" };
      case "app.profile_usable":
        return { value: api.profileUsable };
      case "recovery_notice":
        return { value: api.recoveryNotice };
      case "app.capabilities":
        return { value: { operations: [...OFFERED], events: [...names.newerEvents] } };
      case "sprite.show": {
        for (const name of ["key", "sheet"]) {
          const value = text(args, cmd, name);
          if (typeof value !== "string") return value;
        }
        const cycle = number(args, cmd, "cycleMs");
        if (typeof cycle !== "number") return cycle;
        if (!(cycle > 0)) return { error: invalidArgument(cmd, "cycleMs", "正數") };
        for (const name of ["once", "mirrored", "sleeping"]) {
          const value = flag(args, cmd, name);
          if (typeof value !== "boolean") return value;
        }
        if (!servedSheets.has(args.sheet)) return { error: `沒有這張角色圖片：${args.sheet}` };
        return { value: null };
      }
      case "sprite.hide":
        return { value: null };
      case "sprite.stage": {
        for (const name of ["x", "y", "width", "height"]) {
          const value = number(args, cmd, name);
          if (typeof value !== "number") return value;
        }
        for (const name of ["width", "height"])
          if (args[name] < 0) return { error: invalidArgument(cmd, name, "不小於 0 的數") };
        return { value: null };
      }
      default: {
        const unhandled: never = operation;
        return { error: unknownCommand(unhandled) };
      }
    }
  };

  w.__fakeHost = api;
  w.webkit = {
    messageHandlers: {
      pelu: {
        postMessage(message: { cmd: string; args: Record<string, unknown> }) {
          const args = typeof message.args === "object" && message.args !== null ? message.args : {};
          api.calls.push({ cmd: message.cmd, args, at: Date.now() });
          const settle = () => {
            const reply = answer(message.cmd, args);
            return "error" in reply ? Promise.reject(new Error(reply.error)) : Promise.resolve(reply.value);
          };
          const held = holds.find((hold) => hold.cmd === message.cmd && hold.matches(args));
          // Replies come back as promise continuations, never timers, so a paused page clock holds nothing up.
          return held ? held.released.then(settle) : settle();
        },
      },
    },
  };
  return api;
}

export function monitor(x: number, y: number, width: number, height: number, scaleFactor = 1, name = "M"): FakeMonitor {
  const position = { x, y };
  const size = { width, height };
  return { name, scaleFactor, position, size, workArea: { position, size } };
}

export const loads = (value: unknown): FakeReply => ({ value });
export const fails = (error: string): FakeReply => ({ error });
