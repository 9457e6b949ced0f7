import { beforeEach, describe, expect, test } from "vitest";
import { PlayerController } from "./controller";
import { FakeClock } from "../tests/support/fake-clock";
import { installFakeHost, loads, type FakeHostConfig } from "../tests/support/fake-host";
import { testPack } from "../tests/support/test-pack";
import { checkRecentPacks, fileName, loadRecentPacks, RECENT_PACKS_KEY, startRecentPacksCheck } from "./recent";
import { LAST_PACK_PATH_KEY } from "./settings";

beforeEach(() => localStorage.clear());

function setUp(stored?: unknown, config: FakeHostConfig = {}) {
  if (stored !== undefined) localStorage.setItem(RECENT_PACKS_KEY, JSON.stringify(stored));
  const host = installFakeHost(config);
  for (const n of [1, 2, 3, 4, 5, 6, 7, 8, 9])
    host.packs[`/p${n}.zip`] = loads(testPack({ display_name: `角色 ${n}` }));
  return { host, controller: new PlayerController({ clock: new FakeClock() }) };
}

const stored = () => JSON.parse(localStorage.getItem(RECENT_PACKS_KEY) ?? "null");
const paths = (controller: PlayerController) => controller.recentPacks.map((pack) => pack.path);

describe("the recent packs list", () => {
  test("a load puts its pack first, once, with its name; the ninth pushes the oldest out", async () => {
    const { controller } = setUp();
    for (const n of [1, 2, 3, 4, 5, 6, 7, 8]) await controller.loadPack(`/p${n}.zip`);
    await controller.loadPack("/p3.zip");
    expect(paths(controller)).toEqual([
      "/p3.zip",
      "/p8.zip",
      "/p7.zip",
      "/p6.zip",
      "/p5.zip",
      "/p4.zip",
      "/p2.zip",
      "/p1.zip",
    ]);
    await controller.loadPack("/p9.zip");
    expect(paths(controller)).toEqual([
      "/p9.zip",
      "/p3.zip",
      "/p8.zip",
      "/p7.zip",
      "/p6.zip",
      "/p5.zip",
      "/p4.zip",
      "/p2.zip",
    ]);
    expect(stored()[0]).toEqual({ path: "/p9.zip", name: "角色 9" });
    expect(stored()).toEqual(controller.recentPacks);
    // Its own entry: the two base entries keep their own forms.
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe("/p9.zip");
    expect(Object.keys(localStorage).sort()).toEqual([LAST_PACK_PATH_KEY, RECENT_PACKS_KEY].sort());
  });

  test("a failed load changes nothing; nor is anything written to a profile the host cannot keep", async () => {
    const { controller } = setUp([{ path: "/p1.zip", name: "角色 1" }]);
    await controller.loadPack("/gone.zip");
    expect(paths(controller)).toEqual(["/p1.zip"]);

    localStorage.clear();
    const unusable = setUp([{ path: "/p1.zip", name: "角色 1" }], { profileUsable: false }).controller;
    localStorage.clear();
    await unusable.loadPack("/p2.zip");
    expect(paths(unusable)).toEqual(["/p2.zip", "/p1.zip"]);
    expect(localStorage.getItem(RECENT_PACKS_KEY)).toBeNull();
  });

  test.each([
    { name: "not JSON", text: "[{", expected: [] },
    { name: "not a list", text: '{"path":"/a.zip"}', expected: [] },
    {
      name: "entries without a path, repeated or of another kind",
      text: '[null, 3, {"name":"x"}, {"path":""}, {"path":"/a.zip","name":7}, {"path":"/a.zip","name":"again"}, {"path":"/b.zip","name":"乙"}]',
      expected: [
        { path: "/a.zip", name: "" },
        { path: "/b.zip", name: "乙" },
      ],
    },
    {
      name: "more than eight",
      text: JSON.stringify([...Array(10).keys()].map((n) => ({ path: `/${n}.zip`, name: "" }))),
      expected: [...Array(8).keys()].map((n) => ({ path: `/${n}.zip`, name: "" })),
    },
  ])("a stored list that is $name reads as what it holds of this list", ({ text, expected }) => {
    localStorage.setItem(RECENT_PACKS_KEY, text);
    expect(loadRecentPacks()).toEqual(expected);
  });

  test("each opening of the panel marks the packs that are gone; a load of one unmarks it", async () => {
    const { host, controller } = setUp([
      { path: "/p1.zip", name: "" },
      { path: "/moved.zip", name: "" },
      { path: "/p2.zip", name: "" },
    ]);
    const stop = startRecentPacksCheck(controller);
    controller.panelOpen = true;
    await expect.poll(() => [...controller.missingPacks]).toEqual(["/moved.zip"]);
    expect(host.argsOf("app.files_exist")).toEqual([{ paths: ["/p1.zip", "/moved.zip", "/p2.zip"] }]);

    host.packs["/moved.zip"] = loads(testPack());
    await controller.switchPack("/moved.zip");
    expect(controller.missingPacks.size).toBe(0);
    expect(paths(controller)[0]).toBe("/moved.zip");
    stop();
  });

  test("a host of the base contract is not asked, and none is marked", async () => {
    const { host, controller } = setUp([{ path: "/moved.zip", name: "" }], { baseContract: true });
    await checkRecentPacks(controller);
    expect(host.argsOf("app.files_exist")).toEqual([]);
    expect(controller.missingPacks.size).toBe(0);
  });
});

test.each([
  { path: "/home/u/角色/pet.pelupack.zip", name: "pet.pelupack.zip" },
  { path: '/home/u/a "b" \\ c.zip', name: 'a "b" \\ c.zip' },
  { path: "C:\\Users\\u\\pet.zip", name: "pet.zip" },
  { path: "pet.zip", name: "pet.zip" },
])("the file's name of $path", ({ path, name }) => {
  expect(fileName(path)).toBe(name);
});
