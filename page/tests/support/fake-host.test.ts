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

  test("a host of the base contract knows no newer operation", async () => {
    installFakeHost({ baseContract: true });
    await expect(invoke("app.profile_usable")).rejects.toBe("未知的命令：app.profile_usable");
  });
});
