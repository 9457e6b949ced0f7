import { describe, expect, test } from "vitest";
import { failureText } from "../../src/shell";
import { BRIDGE_NAMES } from "../../src/shell/bridge-names.generated";
import failures from "../../../tests/bridge/failures.json";
import { installFakeHost, type FakeHostConfig } from "./fake-host";

// Any name at all, as a page of another version might ask it; the text as the page receives it.
async function ask(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return await window.webkit!.messageHandlers!.pelu!.postMessage({ cmd, args });
  } catch (reason) {
    throw failureText(reason);
  }
}

// The same table is put to the real host by the end-to-end tests.
describe("the fake host fails as the real one does", () => {
  test.each(failures)("$name", async ({ cmd, args, error }) => {
    installFakeHost();
    await expect(ask(cmd, args)).rejects.toBe(error);
  });
});

describe("what the fake host offers", () => {
  test("as a newer host: every newer name of the bridge's tables, each of them served", async () => {
    installFakeHost();
    const offered = (await ask("app.capabilities")) as { operations: string[]; events: string[] };
    expect(offered).toEqual({ operations: BRIDGE_NAMES.newerOperations, events: BRIDGE_NAMES.newerEvents });
    for (const cmd of offered.operations)
      await ask(cmd, {}).catch((text) => expect(text, cmd).not.toBe(`未知的命令：${cmd}`));
  });

  const base: FakeHostConfig = { baseContract: true, unknownCommandPrefix: "unknown command: " };
  test.each(BRIDGE_NAMES.newerOperations)("a host of the base contract knows no %s", async (cmd) => {
    installFakeHost(base);
    await expect(ask(cmd, { enabled: true })).rejects.toBe(`unknown command: ${cmd}`);
  });

  test.each(
    BRIDGE_NAMES.newerEvents.filter((event) => (BRIDGE_NAMES.listenedEvents as readonly string[]).includes(event)),
  )("a host of the base contract refuses the %s event", async (event) => {
    installFakeHost(base);
    await expect(ask("window.listen", { event })).rejects.toBe('命令 window.listen 的參數 event 無效：需要"moved"');
  });
});
