import { describe, expect, test } from "vitest";
import { invoke } from "../../src/shell";
import failures from "../../../tests/bridge/failures.json";
import { installFakeHost } from "./fake-host";

// The same table is put to the real host by the end-to-end tests.
describe("the fake host fails as the real one does", () => {
  test.each(failures)("$name", async ({ cmd, args, error }) => {
    installFakeHost();
    await expect(invoke(cmd, args)).rejects.toBe(error);
  });

  test.each([
    "app.profile_usable",
    "window.show",
    "window.hide",
    "window.set_click_through",
    "window.cursor_position",
    "app.set_status_menu",
    "app.autostart",
    "app.set_autostart",
    "pack.open",
  ])("a host of the base contract knows no %s", async (cmd) => {
    installFakeHost({ baseContract: true });
    await expect(invoke(cmd, { enabled: true })).rejects.toBe(`未知的命令：${cmd}`);
  });

  test.each(["monitors_changed", "full_screen"])("a host of the base contract refuses the %s event", async (event) => {
    installFakeHost({ baseContract: true });
    await expect(invoke("window.listen", { event })).rejects.toBe('命令 window.listen 的參數 event 無效：需要"moved"');
  });
});
