import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { applyMenuItem } from "./desktop";
import { identifyPet } from "./pets";
import { RECENT_PACKS_KEY } from "./recent";
import { LAST_PACK_PATH_KEY, SETTINGS_KEY, petStorage, startSettingsSaving } from "./settings";
import { askCapabilities } from "./shell";
import { FakeClock } from "../tests/support/fake-clock";
import { fails, installFakeHost, loads, type FakeHostConfig } from "../tests/support/fake-host";
import { testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

// The page's start: who it is, then the controller on that pet's entries.
async function startPet(config: FakeHostConfig) {
  const host = installFakeHost(config);
  const capabilities = askCapabilities();
  const pet = await identifyPet(await capabilities);
  const controller = new PlayerController({ clock: new FakeClock(), capabilities, ...pet });
  startSettingsSaving(controller);
  await controller.storageWritable;
  return { host, controller };
}

const entries = () => Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]));

describe("each pet keeps its own entries, named after its label", () => {
  const cases: { name: string; config: FakeHostConfig; keys: [string, string]; asksLabel: boolean }[] = [
    {
      name: "a host of the base contract runs the first pet alone: its two entries, and no question",
      config: { baseContract: true, label: "pet-9" },
      keys: [SETTINGS_KEY, LAST_PACK_PATH_KEY],
      asksLabel: false,
    },
    { name: "the first pet", config: { label: "pet" }, keys: [SETTINGS_KEY, LAST_PACK_PATH_KEY], asksLabel: true },
    {
      name: "another pet",
      config: { label: "pet-3" },
      keys: ["pelu-pet-player.pet-3.settings.v1", "pelu-pet-player.pet-3.last-pack-path"],
      asksLabel: true,
    },
    {
      name: "a label that cannot be read counts as the first pet",
      config: { failing: { "window.label": "X 錯誤" } },
      keys: [SETTINGS_KEY, LAST_PACK_PATH_KEY],
      asksLabel: true,
    },
  ];
  test.each(cases)("$name", async ({ config, keys: [settingsKey, pathKey], asksLabel }) => {
    // Another pet's entries beside this one's: read by neither, changed by neither.
    const other = {
      "pelu-pet-player.pet-2.settings.v1": '{"wander":false}',
      "pelu-pet-player.pet-2.last-pack-path": "/b",
    };
    for (const [key, value] of Object.entries(other)) localStorage.setItem(key, value);
    localStorage.setItem(settingsKey, '{"sleepAfterMinutes":3}');
    localStorage.setItem(pathKey, "/mine.zip");
    const { host, controller } = await startPet({ ...config, packs: { "/new.zip": loads(testPack()) } });
    expect(host.argsOf("window.label")).toHaveLength(asksLabel ? 1 : 0);
    expect([controller.settings.sleepAfterMinutes, controller.settings.wander, controller.lastPackPath]).toEqual([
      3,
      true,
      "/mine.zip",
    ]);

    controller.updateSettings({ wanderSpeedPercent: 50 });
    await controller.loadPack("/new.zip");
    expect(JSON.parse(localStorage.getItem(settingsKey)!)).toMatchObject({
      sleepAfterMinutes: 3,
      wanderSpeedPercent: 50,
    });
    expect(localStorage.getItem(pathKey)).toBe("/new.zip");
    expect(entries()).toMatchObject(other);
    // The packs used recently are the program's, one list for every pet.
    expect(Object.keys(localStorage).sort()).toEqual(
      [settingsKey, pathKey, ...Object.keys(other), RECENT_PACKS_KEY].sort(),
    );
  });

  test("a pet added from the menu starts with the pack it was added with, stored once it loads", async () => {
    const pathKey = "pelu-pet-player.pet-2.last-pack-path";
    const { host, controller } = await startPet({
      label: "pet-2",
      addedPack: "/added.zip",
      packs: { "/added.zip": loads(testPack({ display_name: "新來的" })) },
    });
    expect(controller.lastPackPath).toBe("/added.zip");
    await controller.loadStoredPack();
    expect(controller.pack?.display_name).toBe("新來的");
    expect(localStorage.getItem(pathKey)).toBe("/added.zip");
    expect(host.argsOf("app.added_pack")).toHaveLength(1);
  });

  test("a stored pack wins over the added one; a failing added pack shows why", async () => {
    localStorage.setItem("pelu-pet-player.pet-2.last-pack-path", "/stored.zip");
    const stored = await startPet({ label: "pet-2", addedPack: "/added.zip" });
    expect(stored.controller.lastPackPath).toBe("/stored.zip");

    localStorage.clear();
    const failing = await startPet({
      label: "pet-4",
      addedPack: "/broken.zip",
      packs: { "/broken.zip": fails("壞掉了") },
    });
    await failing.controller.loadStoredPack();
    expect([failing.controller.panelOpen, failing.controller.errorMessage]).toEqual([true, "壞掉了"]);
    expect(localStorage.getItem("pelu-pet-player.pet-4.last-pack-path")).toBeNull();
  });
});

test("the packs used recently are one list for every pet: a pack another pet used since stays in it", async () => {
  const first = await startPet({ label: "pet", packs: { "/a.zip": loads(testPack({ display_name: "甲" })) } });
  const second = new PlayerController({ clock: new FakeClock(), storage: petStorage("pet-2") });
  first.host.packs["/b.zip"] = loads(testPack({ display_name: "乙" }));
  await second.loadPack("/b.zip");
  await first.controller.loadPack("/a.zip");
  expect(JSON.parse(localStorage.getItem(RECENT_PACKS_KEY)!)).toEqual([
    { path: "/a.zip", name: "甲" },
    { path: "/b.zip", name: "乙" },
  ]);
});

describe("what the status menu asks of one pet among several", () => {
  test("a switch set on every pet takes the state it comes with, whatever this pet had", async () => {
    const { host, controller } = await startPet({ label: "pet-2" });
    controller.updateSettings({ paused: true });
    await applyMenuItem(controller, "pause", true);
    await applyMenuItem(controller, "hide_on_full_screen", false);
    await applyMenuItem(controller, "click_through", true);
    expect([controller.settings.paused, controller.settings.hideOnFullScreen, controller.clickThrough]).toEqual([
      true,
      false,
      true,
    ]);
    // Without a state, an item toggles this pet's switch, as with one pet.
    await applyMenuItem(controller, "pause");
    expect(controller.settings.paused).toBe(false);
    expect(host.argsOf("app.set_autostart")).toEqual([]);
  });

  test("adding a pet: the import dialog, then the pet with the chosen path; cancelled, nothing", async () => {
    localStorage.setItem(LAST_PACK_PATH_KEY, "/first.zip");
    const { host, controller } = await startPet({ dialog: [loads("/second.zip"), loads(null)] });
    await applyMenuItem(controller, "add_pet");
    await applyMenuItem(controller, "add_pet");
    expect(host.argsOf("dialog.open")).toHaveLength(2);
    expect(host.added).toEqual([{ label: "pet-2", path: "/second.zip" }]);
    expect(controller.panelOpen).toBe(false);
  });

  test("a pet the host will not add opens the panel with its reason", async () => {
    const { controller } = await startPet({
      dialog: [loads("/seventeenth.zip")],
      failing: { "app.add_pet": "最多只能有 16 個角色" },
    });
    await applyMenuItem(controller, "add_pet");
    expect([controller.panelOpen, controller.errorMessage]).toEqual([true, "最多只能有 16 個角色"]);
  });

  test("removing a pet takes its entries first and writes none after; the first pet is never removed", async () => {
    localStorage.setItem(SETTINGS_KEY, '{"wander":false}');
    const first = await startPet({ label: "pet" });
    await applyMenuItem(first.controller, "remove");
    expect(first.host.argsOf("app.remove_pet")).toEqual([]);
    expect(localStorage.getItem(SETTINGS_KEY)).not.toBeNull();

    const settingsKey = "pelu-pet-player.pet-5.settings.v1";
    localStorage.setItem(settingsKey, '{"wander":false}');
    localStorage.setItem("pelu-pet-player.pet-5.last-pack-path", "/five.zip");
    const { host, controller } = await startPet({ label: "pet-5", packs: { "/six.zip": loads(testPack()) } });
    const asked = host.hold("app.remove_pet");
    const removing = applyMenuItem(controller, "remove");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([localStorage.getItem(settingsKey), localStorage.getItem("pelu-pet-player.pet-5.last-pack-path")]).toEqual([
      null,
      null,
    ]);
    controller.updateSettings({ wander: true });
    await controller.loadPack("/six.zip");
    asked();
    await removing;
    expect(host.removed).toBe(true);
    expect(Object.keys(localStorage).sort()).toEqual([SETTINGS_KEY, RECENT_PACKS_KEY].sort());
  });
});
