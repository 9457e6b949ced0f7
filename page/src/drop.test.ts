import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { startFileDrops } from "./drop";
import { FakeClock } from "../tests/support/fake-clock";
import { fails, installFakeHost, loads } from "../tests/support/fake-host";
import { testPack } from "../tests/support/test-pack";

beforeEach(() => localStorage.clear());

const MADE = "/home/u/.local/share/com.pelu.PetPlayer/packs/cat.pelupack.zip";

async function dropOn(path: string) {
  const host = installFakeHost({
    packs: {
      "/in/pet.pelupack.zip": loads(testPack({ display_name: "拖進來的" })),
      [MADE]: loads(testPack({ display_name: "貓" })),
    },
    made: { "/in/cat.gif": loads(MADE), "/in/still.png": fails("只有一格畫面，不是動畫") },
  });
  const controller = new PlayerController({ clock: new FakeClock() });
  const stop = startFileDrops(controller);
  await expect.poll(() => host.argsOf("window.listen")).toEqual([{ event: "file_dropped" }]);
  await Promise.resolve(); // the subscription's id arrives
  controller.errorMessage = "舊的錯誤";
  host.dropFile(path);
  await expect.poll(() => controller.pack !== null || !["", "舊的錯誤"].includes(controller.errorMessage)).toBe(true);
  stop();
  return { host, controller };
}

describe("a file dropped on the pet", () => {
  const cases = [
    {
      name: "a pack is imported",
      path: "/in/pet.pelupack.zip",
      made: [],
      opened: ["/in/pet.pelupack.zip"],
      pack: "拖進來的",
      error: "",
    },
    {
      name: "an animation is made into a pack, then imported",
      path: "/in/cat.gif",
      made: ["/in/cat.gif"],
      opened: [MADE],
      pack: "貓",
      error: "",
    },
    {
      name: "the maker's messages when it cannot",
      path: "/in/still.png",
      made: ["/in/still.png"],
      opened: [],
      pack: null,
      error: "無法把「still.png」做成角色包：只有一格畫面，不是動畫",
    },
    {
      name: "any other file is refused with what is taken",
      path: "/in/notes.txt",
      made: [],
      opened: [],
      pack: null,
      error: "無法匯入「notes.txt」：只能放入 .pelupack.zip 角色包，或 GIF、WebP、APNG 動畫",
    },
  ];
  test.each(cases)("$name", async ({ path, made, opened, pack, error }) => {
    const { host, controller } = await dropOn(path);
    expect(host.argsOf("pack.make")).toEqual(made.map((path) => ({ path })));
    expect(host.argsOf("pack.open")).toEqual(opened.map((path) => ({ path })));
    expect(controller.pack?.display_name ?? null).toBe(pack);
    expect(controller.errorMessage).toBe(error);
    // A failure opens the panel, so that it is seen.
    expect(controller.panelOpen).toBe(error !== "");
  });

  test("a host of the base contract is never subscribed to", async () => {
    const host = installFakeHost({ baseContract: true });
    const controller = new PlayerController({ clock: new FakeClock() });
    const stop = startFileDrops(controller);
    await controller.capabilities;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.argsOf("window.listen")).toEqual([]);
    stop();
  });
});
