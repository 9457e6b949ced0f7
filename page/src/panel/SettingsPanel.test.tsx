import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../../tests/support/fake-host";
import { PlayerController } from "../controller";
import type { LoadedPack } from "../pack";
import { SETTINGS_KEY, type PlayerSettings } from "../settings";
import { SettingsPanel } from "./SettingsPanel";

function packWith(change: Partial<LoadedPack> = {}): LoadedPack {
  return {
    package_name: "pelu-sample",
    display_name: "Pelu",
    idle: "AA==",
    sleeping: "AA==",
    walking: "AA==",
    dragging: "AA==",
    durations_ms: { idle: 1600, walking: 1600, sleeping: 1600, dragging: 1600 },
    custom_actions: [
      { id: "wave", display_name: "揮手", playback: "one-shot", duration_ms: 1200, sprite: "AA==" },
      { id: "dance", display_name: "跳舞", playback: "loop", duration_ms: 1600, sprite: "AA==" },
    ],
    ...change,
  };
}

let root: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  installFakeHost();
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

function mount(pack: LoadedPack | null, stored: Partial<PlayerSettings> = {}) {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(stored));
  const controller = new PlayerController();
  controller.pack = pack;
  const draw = () => render(<SettingsPanel controller={controller} />, root);
  controller.subscribe(draw);
  act(draw);
  return controller;
}

function rowTitled(title: string): HTMLElement {
  const row = [...root.querySelectorAll<HTMLElement>(".setting-row")].find((r) => r.textContent!.startsWith(title));
  if (!row) throw new Error(`no row titled ${title}`);
  return row;
}

describe("SettingsPanel", () => {
  it("without a pack shows the empty state and imports from its button", () => {
    const controller = mount(null);
    const importPack = vi.spyOn(controller, "importPack");
    expect(root.querySelector("h1")!.textContent).toBe("先匯入角色包");
    expect(root.querySelector(".settings-list")).toBeNull();
    const empty = root.querySelector(".empty-state")!;
    expect(empty.querySelector("p")!.textContent).toBe("載入 Kelvo 匯出的 .pelupack.zip，讓角色出現在桌面上。");
    act(() => empty.querySelector<HTMLButtonElement>("button.primary-button")!.click());
    expect(importPack).toHaveBeenCalledOnce();
  });

  it("draws the heading, caption and rows in order", () => {
    mount(packWith());
    expect(root.querySelector(".eyebrow")!.textContent).toBe("PELU PET PLAYER");
    expect(root.querySelector("h1")!.textContent).toBe("Pelu");
    expect(root.querySelector(".pack-caption")!.textContent).toBe("pelu-sample.pelupack");
    const list = root.querySelector(".settings-list")!;
    const rows = [...list.children].map((row) => `${row.tagName.toLowerCase()}.${row.className}`);
    expect(rows).toEqual([
      "label.setting-row",
      "div.speed-setting",
      "label.setting-row",
      "div.setting-row sub-setting",
      "label.setting-row",
      "label.setting-row",
      "label.setting-row",
      "div.custom-action-settings",
    ]);
    expect(root.querySelectorAll(".custom-action-row")).toHaveLength(2);
    expect([...root.querySelectorAll("button")].every((b) => b.type === "button")).toBe(true);
  });

  it.each([
    { sheet: "sleeping", title: "閒置時播放 sleeping", setting: "sleeping", note: "這個角色包沒有 sleeping.png" },
    { sheet: "walking", title: "漫步時使用 walking", setting: "useWalking", note: "沒有 walking.png，漫步時使用 idle" },
    {
      sheet: "dragging",
      title: "抓起時使用 dragging",
      setting: "useDragging",
      note: "沒有 dragging.png，抓起時使用 idle",
    },
  ] as const)(
    "a pack without $sheet dims its row, unchecked, and keeps the stored value",
    ({ sheet, title, setting, note }) => {
      const controller = mount(packWith({ [sheet]: null }));
      const row = rowTitled(title);
      const box = row.querySelector("input")!;
      expect(row.className).toBe("setting-row setting-disabled");
      expect(row.querySelector("small")!.textContent).toBe(note);
      expect(box.disabled).toBe(true);
      expect(box.checked).toBe(false);
      expect(controller.settings[setting]).toBe(true);
      const sleepList = rowTitled("閒置多久後睡著").querySelector("button")!;
      expect(sleepList.disabled).toBe(sheet === "sleeping");
    },
  );

  it("the sleep-after list is disabled while sleeping is off, the slider while wandering is off", () => {
    mount(packWith(), { sleeping: false, wander: false, wanderSpeedPercent: 40 });
    expect(rowTitled("閒置多久後睡著").querySelector("button")!.disabled).toBe(true);
    const slider = root.querySelector<HTMLInputElement>(".speed-slider")!;
    expect(slider.disabled).toBe(true);
    expect(root.querySelector(".speed-setting-label")!.textContent).toBe("漫步速度40%");
  });

  it("shows stored values that the lists don't offer as their first option", () => {
    mount(packWith(), {
      sleepAfterMinutes: 7,
      actionTriggers: { wave: { onClick: "true", idleAfterMinutes: 4, randomEveryMinutes: "5" } },
    });
    expect(rowTitled("閒置多久後睡著").querySelector("button")!.textContent).toBe("1 分鐘");
    const wave = root.querySelector(".custom-action-row")!;
    expect(wave.querySelector<HTMLInputElement>("input[type=checkbox]")!.checked).toBe(false);
    expect([...wave.querySelectorAll(".setting-select")].map((b) => b.textContent)).toEqual(["關閉", "關閉"]);
  });

  it("names each action's lists after the action", () => {
    mount(packWith(), { actionTriggers: { dance: { onClick: true, idleAfterMinutes: 20, randomEveryMinutes: 15 } } });
    const dance = root.querySelectorAll(".custom-action-row")[1];
    expect(dance.querySelector("strong")!.textContent).toBe("跳舞");
    expect(dance.querySelector<HTMLInputElement>("input[type=checkbox]")!.checked).toBe(true);
    const lists = [...dance.querySelectorAll(".setting-select")];
    expect(lists.map((b) => b.getAttribute("aria-label"))).toEqual(["跳舞 閒置多久後播放", "跳舞 隨機間隔播放"]);
    expect(lists.map((b) => b.textContent)).toEqual(["20 分鐘", "約 15 分鐘"]);
  });

  it("a pack without custom actions has no custom actions block", () => {
    mount(packWith({ custom_actions: [] }));
    expect(root.querySelector(".custom-action-settings")).toBeNull();
    expect(root.querySelector(".custom-action-hint")).toBeNull();
  });

  it.each([
    { name: "the heading's ×", selector: "button.icon-button" },
    { name: "收起設定 in the actions line", selector: "button.text-button" },
  ])("$name closes the panel as user activity", ({ selector }) => {
    const controller = mount(packWith());
    controller.playAction("wave");
    const button = root.querySelector<HTMLButtonElement>(selector)!;
    act(() => button.click());
    expect(controller.panelOpen).toBe(false);
    expect(controller.activeAction).toBeNull();
  });

  it("the pause switch shows and changes the stored pause", () => {
    const controller = mount(packWith(), { paused: true });
    const box = rowTitled("暫停活動").querySelector("input")!;
    expect(box.checked).toBe(true);
    act(() => box.click());
    expect(controller.settings.paused).toBe(false);
  });

  it("the autostart switch: absent without a host that offers it, else the entry's state, and it writes the entry", async () => {
    const host = installFakeHost();
    const controller = mount(packWith());
    expect(root.textContent).not.toContain("登入時自動啟動");
    await act(() => {
      controller.autostart = false;
    });
    const box = rowTitled("登入時自動啟動").querySelector("input")!;
    expect(box.checked).toBe(false);
    await act(async () => {
      box.click();
      await new Promise((resolve) => setTimeout(resolve));
    });
    expect(host.argsOf("app.set_autostart")).toEqual([{ enabled: true }]);
    expect(controller.autostart).toBe(true);
    expect(rowTitled("登入時自動啟動").querySelector("input")!.checked).toBe(true);
  });
});

describe("the recent packs", () => {
  const recent = [
    { path: "/packs/now.zip", name: "現在的" },
    { path: "/packs/gone.zip", name: "不見的" },
    { path: "/old/named-after-the-file.pelupack.zip", name: "" },
  ];
  const entries = () =>
    [...root.querySelectorAll<HTMLButtonElement>(".recent-packs button")].map((button) => ({
      text: [...button.children].map((part) => part.textContent).join(" | "),
      disabled: button.disabled,
    }));

  it.each([
    { name: "with a pack", pack: packWith() },
    { name: "without one, after its load failed", pack: null },
  ])("lists them newest first, $name, marks those gone, and one click loads another", ({ pack }) => {
    localStorage.setItem("pelu-pet-player.recent-packs.v1", JSON.stringify(recent));
    const controller = mount(pack);
    if (pack) controller.packPath = "/packs/now.zip";
    const switchPack = vi.spyOn(controller, "switchPack").mockResolvedValue(true);
    act(() => {
      controller.missingPacks = new Set(["/packs/gone.zip"]);
    });
    expect(root.querySelector(".recent-packs strong")!.textContent).toBe("最近使用的角色包");
    expect(entries()).toEqual([
      pack ? { text: "現在的 | 使用中", disabled: true } : { text: "現在的 | now.zip", disabled: false },
      { text: "不見的 | 找不到檔案 · gone.zip", disabled: true },
      { text: "named-after-the-file.pelupack.zip | named-after-the-file.pelupack.zip", disabled: false },
    ]);
    act(() => root.querySelectorAll<HTMLButtonElement>(".recent-packs button")[2].click());
    expect(switchPack).toHaveBeenCalledWith("/old/named-after-the-file.pelupack.zip");
  });

  it("is not shown while the pack in use is the only one", () => {
    localStorage.setItem("pelu-pet-player.recent-packs.v1", JSON.stringify(recent.slice(0, 1)));
    const controller = mount(packWith());
    controller.packPath = "/packs/now.zip";
    act(() => {
      controller.missingPacks = new Set();
    });
    expect(root.querySelector(".recent-packs")).toBeNull();
  });
});
