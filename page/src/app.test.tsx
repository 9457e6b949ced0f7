import { beforeEach, describe, expect, test } from "vitest";
import { mountApp } from "./app";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost } from "../tests/support/fake-host";
import { REHEARSAL_DELAY_MS } from "./panel/PanelRehearsal";
import { LAST_PACK_PATH_KEY } from "./settings";
import { testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

function setUp(storedPath?: string) {
  if (storedPath) localStorage.setItem(LAST_PACK_PATH_KEY, storedPath);
  const host = installFakeHost();
  const controller = new PlayerController({ clock: new FakeClock() });
  const root = document.createElement("div");
  mountApp(controller, root);
  return { host, controller, root };
}

const nextDrawing = () => new Promise<void>((resolve) => queueMicrotask(resolve));
// After the next drawing and the effects it scheduled, which Preact runs after an animation frame.
const afterEffects = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

describe("the page's top level", () => {
  test("with the panel open: stage first, then the panel with the exit button, the error and the hint", async () => {
    const { controller, root } = setUp();
    const main = root.querySelector("main")!;
    expect(main.className).toBe("player player-open");
    // No pack, nothing to show: the stage gives its room to the panel.
    expect(main.children[0].className).toBe("stage stage-collapsed");
    expect(main.children[0].getAttribute("aria-label")).toBe("Pelu 桌面夥伴");
    expect([...main.children[0].children].map((child) => child.className)).toEqual(["sprite sprite-idle"]);
    const panel = main.children[1];
    expect(panel.className).toBe("panel");
    expect(panel.querySelector(".error-message")).toBeNull();
    controller.errorMessage = "壞掉了";
    await nextDrawing();
    const tail = [...panel.children].slice(-3).map((child) => [child.tagName, child.className, child.textContent]);
    expect(tail).toEqual([
      ["BUTTON", "exit-button", "結束程式"],
      ["P", "error-message", "壞掉了"],
      ["P", "panel-hint", "左鍵拖曳角色可移動；右鍵角色可開啟或收起設定。"],
    ]);
    expect(panel.querySelector(".error-message")!.getAttribute("role")).toBe("alert");
    expect(panel.querySelector<HTMLButtonElement>(".exit-button")!.type).toBe("button");
  });

  test("an error scrolls into view when the panel opens on it and when a new one comes", async () => {
    const { controller, root } = setUp("/a.zip");
    controller.pack = testPack();
    const scrolled: string[] = [];
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      // The earlier tests' pages are still mounted, on roots of their own.
      if (root.contains(this)) scrolled.push(this.textContent ?? "");
    };
    try {
      controller.errorMessage = "在收起的面板";
      await afterEffects();
      controller.panelOpen = true;
      await afterEffects();
      controller.errorMessage = "無法設定登入時自動啟動：拒絕存取";
      await afterEffects();
      expect(scrolled).toEqual(["在收起的面板", "無法設定登入時自動啟動：拒絕存取"]);
      expect(root.querySelector(".panel .error-message")!.textContent).toBe("無法設定登入時自動啟動：拒絕存取");
    } finally {
      Element.prototype.scrollIntoView = original;
    }
  });

  test("a failed load shows the loader's message as it is and the pack's path on a line of its own", async () => {
    const { controller, root } = setUp("/packs/gone.pelupack.zip");
    await controller.loadPack("/packs/gone.pelupack.zip");
    await nextDrawing();
    const error = root.querySelector(".error-message")!;
    expect(error.firstChild!.textContent).toBe("找不到 PeluPack 檔案，請重新匯入。");
    expect(error.querySelector(".error-path")!.textContent).toBe("檔案：/packs/gone.pelupack.zip");
    // Any other message is about no file.
    controller.errorMessage = "無法開啟檔案選擇器：no portal";
    await nextDrawing();
    expect(root.querySelector(".error-message")!.textContent).toBe("無法開啟檔案選擇器：no portal");
  });

  test("the exit button asks the shell to close the window; a failure is ignored", async () => {
    const { host, root } = setUp();
    host.failing["window.close"] = "no";
    root.querySelector<HTMLButtonElement>(".exit-button")!.click();
    await nextDrawing();
    expect(host.calls.map((call) => call.cmd)).toContain("window.close");
  });

  test("hidden, the player is marked so that its stepped animation stands still", async () => {
    const { controller, root } = setUp("/a.zip");
    controller.pack = testPack();
    controller.isHidden = true;
    await nextDrawing();
    expect(root.querySelector("main")!.className).toBe("player player-hidden");
    controller.isHidden = false;
    await nextDrawing();
    expect(root.querySelector("main")!.className).toBe("player");
  });

  test("with a pack and the panel closed: only the stage, labelled with the pack's name", async () => {
    const { controller, root } = setUp("/a.zip");
    controller.pack = testPack();
    await nextDrawing();
    const main = root.querySelector("main")!;
    expect(main.className).toBe("player");
    expect(main.children).toHaveLength(1);
    expect(main.children[0].getAttribute("aria-label")).toBe("測試角色 桌面夥伴");
    controller.panelOpen = true;
    await nextDrawing();
    expect(main.children[0].className).toBe("stage");
  });

  describe("with no pack, a placeholder figure to right-click", () => {
    const figure = (root: Element) => root.querySelector("section.stage .placeholder");

    test("shows once the first-start panel is closed, and goes when a pack comes", async () => {
      const { controller, root } = setUp();
      expect(figure(root)).toBeNull();
      controller.panelOpen = false;
      await nextDrawing();
      expect(figure(root)?.textContent).toBe("右鍵開啟設定");
      controller.pack = testPack();
      await nextDrawing();
      expect(figure(root)).toBeNull();
    });

    test("waits for the stored pack's load, and shows once its failure's panel is closed", async () => {
      const { controller, root } = setUp("/gone.pelupack.zip");
      expect(figure(root)).toBeNull();
      await controller.loadStoredPack();
      controller.panelOpen = false;
      await nextDrawing();
      expect(figure(root)).not.toBeNull();
    });
  });

  describe("the panel's rehearsal", () => {
    // Every rehearsal copy added to the page while `run` goes on, as it was when added.
    async function rehearsals(root: Element, run: () => Promise<void>) {
      const seen: { hidden: string | null; inert: boolean; heading: string | undefined }[] = [];
      const observer = new MutationObserver((records) => {
        for (const node of records.flatMap((record) => [...record.addedNodes])) {
          if (node instanceof HTMLElement && node.classList.contains("panel-rehearsal")) {
            const heading = node.querySelector("h1")?.textContent ?? undefined;
            seen.push({ hidden: node.getAttribute("aria-hidden"), inert: node.hasAttribute("inert"), heading });
          }
        }
      });
      observer.observe(root, { childList: true, subtree: true });
      await run();
      observer.disconnect();
      return seen;
    }

    test("a pack shown with the panel closed: its contents laid out once, unseen, a second later, then gone", async () => {
      const { controller, root } = setUp("/a.zip");
      const clock = controller.clock as FakeClock;
      const seen = await rehearsals(root, async () => {
        controller.panelOpen = false;
        controller.pack = testPack();
        await afterEffects();
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS - 1);
        await afterEffects();
        expect(root.querySelector(".panel-rehearsal")).toBeNull();
        await clock.advance(1);
        await afterEffects();
        await afterEffects();
        // Another pack later: the fonts are matched already.
        controller.pack = testPack();
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS * 2);
        await afterEffects();
      });
      expect(seen).toEqual([{ hidden: "true", inert: true, heading: "測試角色" }]);
      expect(root.querySelector(".panel-rehearsal")).toBeNull();
    });

    test("a hidden pet waits to be shown again before its rehearsal", async () => {
      const { controller, root } = setUp("/a.zip");
      const clock = controller.clock as FakeClock;
      const whileHidden = await rehearsals(root, async () => {
        controller.panelOpen = false;
        controller.isHidden = true;
        controller.pack = testPack();
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS * 5);
        await afterEffects();
      });
      expect(whileHidden).toEqual([]);
      const shown = await rehearsals(root, async () => {
        controller.isHidden = false;
        // Its effect runs a frame after the drawing; the timer it sets is what the clock then moves.
        await afterEffects();
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS);
        await afterEffects();
        await afterEffects();
      });
      expect(shown).toEqual([{ hidden: "true", inert: true, heading: "測試角色" }]);
      expect(root.querySelector(".panel-rehearsal")).toBeNull();
    });

    test("none after the panel has been open with a pack, nor without a pack", async () => {
      const { controller, root } = setUp("/a.zip");
      const clock = controller.clock as FakeClock;
      const seen = await rehearsals(root, async () => {
        controller.panelOpen = true;
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS * 2);
        controller.pack = testPack();
        await afterEffects();
        controller.panelOpen = false;
        await afterEffects();
        await clock.advance(REHEARSAL_DELAY_MS * 2);
        await afterEffects();
      });
      expect(seen).toEqual([]);
    });
  });
});
