import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  DEFAULT_SETTINGS,
  LAST_PACK_PATH_KEY,
  SETTINGS_KEY,
  applyTriggerChange,
  loadSettings,
  normalizeTrigger,
  saveLastPackPath,
  saveSettings,
  type PlayerSettings,
} from "./settings";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("loadSettings", () => {
  const cases: { name: string; stored: string | null; expected: Partial<PlayerSettings> & Record<string, unknown> }[] =
    [
      { name: "nothing stored", stored: null, expected: {} },
      { name: "empty text", stored: "", expected: {} },
      { name: "only wander off", stored: '{"wander":false}', expected: { wander: false } },
      { name: "not JSON", stored: "{wander:", expected: {} },
      { name: "JSON null", stored: "null", expected: {} },
      { name: "a JSON number", stored: "42", expected: {} },
      { name: "triggers as a string", stored: '{"actionTriggers":"wave"}', expected: {} },
      { name: "triggers as a number", stored: '{"actionTriggers":3}', expected: {} },
      { name: "triggers null", stored: '{"actionTriggers":null}', expected: {} },
      {
        name: "triggers as an array act as a map by position",
        stored: '{"actionTriggers":[{"onClick":true}]}',
        expected: { actionTriggers: [{ onClick: true }] as unknown as Record<string, unknown> },
      },
      {
        name: "values outside the panel's choices are kept",
        stored: '{"wanderSpeedPercent":37,"sleepAfterMinutes":7}',
        expected: { wanderSpeedPercent: 37, sleepAfterMinutes: 7 },
      },
      {
        name: "a stored false, 0 or string replaces the default",
        stored: '{"sleeping":0,"useWalking":"no"}',
        expected: { sleeping: 0 as unknown as boolean, useWalking: "no" as unknown as boolean },
      },
      { name: "an unknown key is carried", stored: '{"theme":"dark"}', expected: { theme: "dark" } },
      {
        name: "settings saved before pausing and full-screen hiding existed: both off",
        stored:
          '{"wander":false,"wanderSpeedPercent":30,"sleeping":true,"sleepAfterMinutes":3,"useWalking":true,"useDragging":false,"actionTriggers":{}}',
        expected: {
          wander: false,
          wanderSpeedPercent: 30,
          sleepAfterMinutes: 3,
          useDragging: false,
          paused: false,
          hideOnFullScreen: false,
        },
      },
      {
        name: "pausing and full-screen hiding are kept",
        stored: '{"paused":true,"hideOnFullScreen":true}',
        expected: { paused: true, hideOnFullScreen: true },
      },
    ];
  test.each(cases)("$name", ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem(SETTINGS_KEY, stored);
    expect(loadSettings()).toEqual({ ...DEFAULT_SETTINGS, actionTriggers: {}, ...expected });
  });

  test("a storage that cannot be read gives the defaults", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
  });
});

describe("saveSettings", () => {
  test("writes the record's keys in order, then carried keys, as compact JSON, through any number of saves", () => {
    localStorage.setItem(SETTINGS_KEY, '{"theme":"dark","wander":false}');
    let settings = loadSettings();
    for (const percent of [20, 30]) {
      saveSettings(settings);
      settings = { ...loadSettings(), wanderSpeedPercent: percent };
    }
    saveSettings(settings);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      '{"wander":false,"wanderSpeedPercent":30,"sleeping":true,"sleepAfterMinutes":1,"useWalking":true,"useDragging":true,"actionTriggers":{},"paused":false,"hideOnFullScreen":false,"theme":"dark"}',
    );
  });

  test.each(["constructor", "toString", "__proto__"])("a carried key named %s survives a save", (key) => {
    localStorage.setItem(SETTINGS_KEY, `{"${key}":"kept"}`);
    saveSettings(loadSettings());
    expect(localStorage.getItem(SETTINGS_KEY)).toContain(`"hideOnFullScreen":false,"${key}":"kept"}`);
  });

  test("a refused write leaves the player running and the next write goes through", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementationOnce(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => saveSettings({ ...DEFAULT_SETTINGS, wander: false })).not.toThrow();
    expect(() => saveLastPackPath("/a.zip")).not.toThrow();
    expect(localStorage.getItem(LAST_PACK_PATH_KEY)).toBe("/a.zip");
    setItem.mockRestore();
  });
});

describe("normalizeTrigger", () => {
  const cases: { name: string; entry: unknown; expected: [boolean, number, number] }[] = [
    { name: "no entry", entry: undefined, expected: [false, 0, 0] },
    { name: "null", entry: null, expected: [false, 0, 0] },
    { name: "a number", entry: 5, expected: [false, 0, 0] },
    { name: "a string", entry: "true", expected: [false, 0, 0] },
    { name: "true", entry: true, expected: [false, 0, 0] },
    {
      name: "valid values",
      entry: { onClick: true, idleAfterMinutes: 20, randomEveryMinutes: 30 },
      expected: [true, 20, 30],
    },
    {
      name: "look-alikes",
      entry: { onClick: "true", idleAfterMinutes: 4, randomEveryMinutes: "5" },
      expected: [false, 0, 0],
    },
    { name: "onClick 1", entry: { onClick: 1 }, expected: [false, 0, 0] },
    {
      name: "idle values belong to idle only",
      entry: { idleAfterMinutes: 2, randomEveryMinutes: 1 },
      expected: [false, 0, 0],
    },
    { name: "idle 1 and random 2", entry: { idleAfterMinutes: 1, randomEveryMinutes: 2 }, expected: [false, 1, 2] },
    { name: "missing keys", entry: {}, expected: [false, 0, 0] },
  ];
  test.each(cases)("$name", ({ entry, expected }) => {
    const [onClick, idleAfterMinutes, randomEveryMinutes] = expected;
    expect(normalizeTrigger(entry)).toEqual({ onClick, idleAfterMinutes, randomEveryMinutes });
  });
});

describe("applyTriggerChange", () => {
  const cases: { name: string; stored: unknown; change: object; expected: unknown }[] = [
    {
      name: "no entry starts from the default",
      stored: undefined,
      change: { idleAfterMinutes: 5 },
      expected: { onClick: false, idleAfterMinutes: 5, randomEveryMinutes: 0 },
    },
    {
      name: "null starts from the default",
      stored: null,
      change: { onClick: true },
      expected: { onClick: true, idleAfterMinutes: 0, randomEveryMinutes: 0 },
    },
    {
      name: "invalid stored fields stay as stored",
      stored: { randomEveryMinutes: "5", onClick: 1 },
      change: { idleAfterMinutes: 3 },
      expected: { randomEveryMinutes: "5", onClick: 1, idleAfterMinutes: 3 },
    },
  ];
  test.each(cases)("$name", ({ stored, change, expected }) => {
    const before: PlayerSettings = {
      ...DEFAULT_SETTINGS,
      actionTriggers: { other: { onClick: true }, ...(stored === undefined ? {} : { wave: stored }) },
    };
    const after = applyTriggerChange(before, "wave", change);
    expect(after.actionTriggers).toEqual({ other: { onClick: true }, wave: expected });
    expect(before.actionTriggers.wave).toEqual(stored);
  });

  test("an entry created from the default keeps the default's key order", () => {
    const after = applyTriggerChange({ ...DEFAULT_SETTINGS, actionTriggers: {} }, "wave", { randomEveryMinutes: 2 });
    expect(JSON.stringify(after.actionTriggers)).toBe(
      '{"wave":{"onClick":false,"idleAfterMinutes":0,"randomEveryMinutes":2}}',
    );
  });
});
