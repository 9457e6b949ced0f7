import { beforeEach, describe, expect, test, vi } from "vitest";
import { PlayerController, type ActiveAction } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { fails, installFakeHost, loads, type FakeHostApi, type FakeHostConfig } from "../tests/support/fake-host";
import { LAST_PACK_PATH_KEY, SETTINGS_KEY, startSettingsSaving } from "./settings";
import { RECENT_PACKS_KEY } from "./recent";
import { testAction, testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

function setUp(storedPath?: string, config: FakeHostConfig = {}) {
  if (storedPath !== undefined) localStorage.setItem(LAST_PACK_PATH_KEY, storedPath);
  const clock = new FakeClock();
  const host = installFakeHost(config);
  const controller = new PlayerController({ clock });
  return { clock, host, controller };
}

// A controller in the middle of things: a pack, a playing action, asleep, wandering, an error,
// fired idle triggers and a random schedule, with the clock moved on since the last activity.
async function busy() {
  const parts = setUp();
  const { clock, host, controller } = parts;
  host.packs["/a.zip"] = loads(testPack({ custom_actions: [testAction("wave"), testAction("jump")] }));
  await controller.loadPack("/a.zip");
  controller.playAction("wave", false);
  controller.isAsleep = true;
  controller.isWandering = true;
  controller.errorMessage = "舊的錯誤";
  controller.idleFiredActions.add("wave");
  controller.randomSchedule.set("jump", { minutes: 2, at: 1 });
  await clock.advance(5000);
  return parts;
}

function snapshot(controller: PlayerController, startedAt: number) {
  return {
    lastActivityAt: controller.lastActivityAt === startedAt ? "kept" : controller.lastActivityAt,
    isAsleep: controller.isAsleep,
    activeAction: controller.activeAction as ActiveAction | null | string,
    idleFired: controller.idleFiredActions.size,
    randomSchedule: controller.randomSchedule.size,
    isWandering: controller.isWandering,
    panelOpen: controller.panelOpen,
    errorMessage: controller.errorMessage,
  };
}

describe("what each change resets", () => {
  const kept = {
    isAsleep: true,
    idleFired: 1,
    randomSchedule: 1,
    isWandering: true,
    panelOpen: false,
    errorMessage: "舊的錯誤",
  };
  const cases: {
    name: string;
    run: (c: PlayerController, host: FakeHostApi) => unknown;
    expected: (now: number, before: ActiveAction) => Partial<ReturnType<typeof snapshot>>;
  }[] = [
    {
      name: "resetActivity",
      run: (c) => c.resetActivity(),
      expected: (now) => ({ ...kept, lastActivityAt: now, isAsleep: false, activeAction: null, idleFired: 0 }),
    },
    {
      name: "playAction marking activity",
      run: (c) => c.playAction("jump"),
      expected: (now, before) => ({
        ...kept,
        lastActivityAt: now,
        isAsleep: false,
        activeAction: { id: "jump", token: before.token + 1 },
        idleFired: 0,
        isWandering: false,
      }),
    },
    {
      name: "playAction by a trigger",
      run: (c) => c.playAction("jump", false),
      expected: (_now, before) => ({
        ...kept,
        lastActivityAt: "kept",
        isAsleep: false,
        activeAction: { id: "jump", token: before.token + 1 },
        isWandering: false,
      }),
    },
    {
      name: "playAction with an unknown id",
      run: (c) => c.playAction("nope"),
      expected: (_now, before) => ({ ...kept, lastActivityAt: "kept", activeAction: before }),
    },
    {
      name: "loadPack success",
      run: (c, host) => ((host.packs["/b.zip"] = loads(testPack())), c.loadPack("/b.zip")),
      expected: (now) => ({
        lastActivityAt: now,
        isAsleep: false,
        activeAction: null,
        idleFired: 0,
        randomSchedule: 0,
        isWandering: false,
        panelOpen: false,
        errorMessage: "",
      }),
    },
    {
      name: "loadPack failure",
      run: (c) => c.loadPack("/missing.zip"),
      expected: (_now, before) => ({
        ...kept,
        lastActivityAt: "kept",
        activeAction: before,
        panelOpen: true,
        errorMessage: "找不到 PeluPack 檔案，請重新匯入。",
      }),
    },
    {
      name: "updateSettings",
      run: (c) => c.updateSettings({ wander: false }),
      expected: (now) => ({ ...kept, lastActivityAt: now, isAsleep: false, activeAction: null, idleFired: 0 }),
    },
    {
      name: "updateTrigger",
      run: (c) => c.updateTrigger("wave", { onClick: true }),
      expected: (now) => ({ ...kept, lastActivityAt: now, isAsleep: false, activeAction: null, idleFired: 0 }),
    },
    {
      name: "importPack cancelled",
      run: (c) => c.importPack(),
      expected: (now) => ({ ...kept, lastActivityAt: now, isAsleep: false, activeAction: null, idleFired: 0 }),
    },
  ];
  test.each(cases)("$name", async ({ run, expected }) => {
    const { clock, host, controller } = await busy();
    const before = controller.activeAction!;
    const startedAt = controller.lastActivityAt;
    await run(controller, host);
    expect(snapshot(controller, startedAt)).toMatchObject(expected(clock.now(), before));
  });
});

describe("loading packs", () => {
  test("a success installs the pack, closes the panel and stores the path exactly as given", async () => {
    const { host, controller } = setUp();
    expect(controller.panelOpen).toBe(true);
    const pack = testPack();
    host.packs[" /odd path/ä.pelupack.zip"] = loads(pack);
    expect(await controller.loadPack(" /odd path/ä.pelupack.zip")).toBe(true);
    expect(host.unserved(controller.pack)).toEqual(pack);
    expect(controller.panelOpen).toBe(false);
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe(" /odd path/ä.pelupack.zip");
  });

  test("a failure keeps the pack in use and the stored path", async () => {
    const { host, controller } = setUp("/a.zip");
    const pack = testPack();
    host.packs["/a.zip"] = loads(pack);
    await controller.loadPack("/a.zip");
    host.packs["/bad.zip"] = fails("manifest.json 不是有效的 JSON：oops");
    const shown = controller.pack;
    expect(await controller.loadPack("/bad.zip")).toBe(false);
    expect(controller.pack).toBe(shown);
    expect(controller.errorMessage).toBe("manifest.json 不是有效的 JSON：oops");
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe("/a.zip");
  });

  test("overlapping loads apply their answers in the order they arrive", async () => {
    const { host, controller } = setUp();
    const slow = testPack({ display_name: "慢" });
    const answerSlow = host.hold("pack.open", (args) => args.path === "/slow.zip");
    host.packs["/slow.zip"] = loads(slow);
    host.packs["/fast.zip"] = loads(testPack({ display_name: "快" }));
    const first = controller.loadPack("/slow.zip");
    await controller.loadPack("/fast.zip");
    answerSlow();
    await first;
    expect(host.unserved(controller.pack)).toEqual(slow);
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe("/slow.zip");
  });

  test.each([
    ["a host without recovery_notice", { baseContract: true }, "/a.zip", true],
    ["no notice", {}, "/a.zip", true],
    ["no notice and no stored path", {}, "", false],
    ["a notice", { recoveryNotice: "角色包「炸彈」用掉的記憶體超過上限" }, "/a.zip", false],
  ])("the start-up load with %s", async (_name, config: FakeHostConfig, storedPath, loaded) => {
    const { host, controller } = setUp(storedPath, config);
    host.packs["/a.zip"] = loads(testPack());
    await controller.loadStoredPack();
    expect(host.argsOf(config.baseContract ? "load_pack_from_path" : "pack.open")).toHaveLength(loaded ? 1 : 0);
    expect(controller.pack !== null).toBe(loaded);
    if (config.recoveryNotice) {
      expect(controller.errorMessage).toBe(config.recoveryNotice);
      expect(controller.panelOpen).toBe(true);
      expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe(storedPath);
    }
  });

  // A newer host serves the sheets at URLs; a host of the base contract, which does not offer
  // `pack.open`, is asked the base command. Either way the page shows the loader's own text for a pack
  // that fails, and asks each load once.
  test.each([
    {
      name: "a newer host",
      config: {},
      asked: ["pack.open:/a.zip", "pack.open:/bad.zip", "pack.open:/a.zip"],
      served: true,
    },
    {
      name: "a host of the base contract",
      config: { baseContract: true },
      asked: ["load_pack_from_path:/a.zip", "load_pack_from_path:/bad.zip", "load_pack_from_path:/a.zip"],
      served: false,
    },
  ])("loads from $name", async ({ config, asked, served }) => {
    const { host, controller } = setUp("", config);
    const pack = testPack({ custom_actions: [testAction("wave")] });
    host.packs["/a.zip"] = loads(pack);
    host.packs["/bad.zip"] = fails("sprites/idle.png 尺寸須為 1024 × 1024，收到 512 × 512");
    expect(await controller.loadPack("/a.zip")).toBe(true);
    expect(host.unserved(controller.pack)).toEqual(pack);
    const sheets = [controller.pack!.idle, controller.pack!.dragging!, controller.pack!.custom_actions[0].sprite];
    expect(sheets.every((sheet) => sheet.startsWith("blob:"))).toBe(served);
    if (!served) expect(controller.pack).toEqual(pack);
    expect(await controller.loadPack("/bad.zip")).toBe(false);
    expect(controller.errorMessage).toBe("sprites/idle.png 尺寸須為 1024 × 1024，收到 512 × 512");
    expect(host.unserved(controller.pack)).toEqual(pack);
    expect(await controller.loadPack("/a.zip")).toBe(true);
    const loadCalls = host.calls.filter((call) => call.cmd === "pack.open" || call.cmd === "load_pack_from_path");
    expect(loadCalls.map((call) => `${call.cmd}:${call.args.path}`)).toEqual(asked);
  });

  test("tokens are never reused, across plays and loads", async () => {
    const { host, controller } = setUp();
    host.packs["/a.zip"] = loads(testPack({ custom_actions: [testAction("wave")] }));
    await controller.loadPack("/a.zip");
    controller.playAction("wave");
    controller.playAction("wave");
    await controller.loadPack("/a.zip");
    controller.playAction("wave");
    expect(controller.activeAction).toEqual({ id: "wave", token: 3 });
  });
});

describe("importPack", () => {
  const cases: { name: string; reply: string | null | Error; error: string; loaded: string[]; panelOpen: boolean }[] = [
    { name: "a chosen pack loads", reply: "/chosen.zip", error: "", loaded: ["/chosen.zip"], panelOpen: false },
    {
      name: "a chosen file that fails shows the host's text",
      reply: "/broken.zip",
      error: "找不到 PeluPack 檔案，請重新匯入。",
      loaded: ["/broken.zip"],
      panelOpen: true,
    },
    { name: "cancelling keeps the earlier error", reply: null, error: "舊的錯誤", loaded: [], panelOpen: true },
    {
      name: "a dialog failure is prefixed",
      reply: new Error("no portal"),
      error: "無法開啟檔案選擇器：no portal",
      loaded: [],
      panelOpen: true,
    },
  ];
  test.each(cases)("$name", async ({ reply, error, loaded, panelOpen }) => {
    const { host, controller } = setUp();
    host.packs["/chosen.zip"] = loads(testPack());
    controller.errorMessage = "舊的錯誤";
    host.dialog.push(reply instanceof Error ? fails(reply.message) : loads(reply));
    await controller.importPack();
    expect(controller.errorMessage).toBe(error);
    expect(host.argsOf("pack.open")).toEqual(loaded.map((path) => ({ path })));
    expect(host.argsOf("dialog.open")).toEqual([
      {
        title: "匯入 PeluPack",
        multiple: false,
        filters: [{ name: "PeluPack 角色包", extensions: ["zip"] }],
        folder: "/usr/share/pelu-pet-player/packs",
      },
    ]);
    expect(controller.panelOpen).toBe(panelOpen);
  });

  // The host knows where its characters are; the page knows whether a pack was ever loaded.
  const folders: { name: string; storage?: Record<string, string>; config?: FakeHostConfig; folder?: string }[] = [
    { name: "no pack loaded yet: the characters' folder", folder: "/usr/share/pelu-pet-player/packs" },
    { name: "a host without such a folder", config: { packsFolder: null } },
    { name: "a host that cannot say", config: { failing: { "app.packs_folder": "no" } } },
    { name: "a host of the base contract", config: { baseContract: true } },
    { name: "a pack stored from before", storage: { [LAST_PACK_PATH_KEY]: "/old.zip" } },
    { name: "packs used before", storage: { [RECENT_PACKS_KEY]: '[{"path":"/old.zip","name":"舊"}]' } },
  ];
  test.each(folders)("the dialog's folder: $name", async ({ storage = {}, config = {}, folder }) => {
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    const { host, controller } = setUp(undefined, config);
    host.packs["/chosen.zip"] = loads(testPack());
    host.dialog.push(loads("/chosen.zip"), loads(null));
    await controller.importPack();
    await controller.importPack();
    const [first, second] = host.argsOf("dialog.open");
    expect(first.folder).toBe(folder);
    expect("folder" in first).toBe(folder !== undefined);
    // Once a pack has loaded, the dialog opens where the chooser would.
    expect("folder" in second).toBe(false);
  });
});

describe("settings in use", () => {
  test("start-up saves the merged settings and each change is saved; a refused write keeps the value in memory", async () => {
    localStorage.setItem(SETTINGS_KEY, '{"wander":false,"x":1}');
    const { controller } = setUp();
    startSettingsSaving(controller);
    await controller.storageWritable;
    expect(localStorage.getItem(SETTINGS_KEY)).toContain(
      '"useDragging":true,"actionTriggers":{},"paused":false,"hideOnFullScreen":false,"x":1}',
    );
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    controller.updateSettings({ sleepAfterMinutes: 5 });
    setItem.mockRestore();
    expect(controller.settings.sleepAfterMinutes).toBe(5);
    controller.updateTrigger("wave", { idleAfterMinutes: 3 });
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toMatchObject({
      wander: false,
      sleepAfterMinutes: 5,
      actionTriggers: { wave: { onClick: false, idleAfterMinutes: 3, randomEveryMinutes: 0 } },
      x: 1,
    });
  });

  test("a new pack whose action reuses an id takes over that id's triggers", async () => {
    const { host, controller } = setUp();
    host.packs["/a.zip"] = loads(testPack({ custom_actions: [testAction("wave")] }));
    host.packs["/b.zip"] = loads(testPack({ custom_actions: [testAction("wave", "loop")] }));
    await controller.loadPack("/a.zip");
    controller.updateTrigger("wave", { onClick: true });
    await controller.loadPack("/b.zip");
    expect(controller.triggerFor("wave").onClick).toBe(true);
  });

  test("an empty stored path counts as none", () => {
    expect(setUp("").controller.panelOpen).toBe(true);
    localStorage.clear();
    expect(setUp("/a.zip").controller.panelOpen).toBe(false);
  });
});

describe("a profile the host could not read or write", () => {
  const STORED = '{"wander":false,"x":1}';
  const hosts: { name: string; config: FakeHostConfig; writes: boolean }[] = [
    { name: "a usable profile is written as ever", config: { profileUsable: true }, writes: true },
    { name: "a host of the base contract keeps the old rule", config: { baseContract: true }, writes: true },
    { name: "an unusable profile is never written", config: { profileUsable: false }, writes: false },
  ];
  test.each(hosts)("$name", async ({ config, writes }) => {
    localStorage.setItem(SETTINGS_KEY, STORED);
    const { host, controller } = setUp(undefined, config);
    host.packs["/a.zip"] = loads(testPack());
    startSettingsSaving(controller);
    expect(await controller.storageWritable).toBe(writes);
    controller.updateSettings({ sleepAfterMinutes: 5 });
    await controller.loadPack("/a.zip");
    expect(localStorage.getItem(SETTINGS_KEY) === STORED).toBe(!writes);
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe(writes ? "/a.zip" : null);
    expect(controller.storageUnusable).toBe(!writes);
    expect(controller.settings.sleepAfterMinutes).toBe(5);
  });

  test("nothing is written before the host has answered", async () => {
    localStorage.setItem(SETTINGS_KEY, STORED);
    const host = installFakeHost({ packs: { "/a.zip": loads(testPack()) } });
    const answer = host.hold("app.profile_usable");
    const controller = new PlayerController({ clock: new FakeClock() });
    startSettingsSaving(controller);
    controller.updateSettings({ wander: true });
    const loading = controller.loadPack("/a.zip");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(controller.pack).not.toBeNull();
    expect([localStorage.getItem(SETTINGS_KEY), localStorage.getItem(LAST_PACK_PATH_KEY)]).toEqual([STORED, null]);
    answer();
    await loading;
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toMatchObject({ wander: true, x: 1 });
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe("/a.zip");
  });
});
