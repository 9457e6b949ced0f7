// The user's choices and the last pack path, kept in the page's local storage between runs.

export interface ActionTrigger {
  onClick: boolean;
  idleAfterMinutes: number;
  randomEveryMinutes: number;
}

export interface PlayerSettings {
  wander: boolean;
  wanderSpeedPercent: number;
  sleeping: boolean;
  sleepAfterMinutes: number;
  useWalking: boolean;
  useDragging: boolean;
  // Entries stay exactly as stored (possibly invalid); read them through `normalizeTrigger`.
  actionTriggers: Record<string, unknown>;
  // No wandering, no automatic triggers, no falling asleep: the pet stays where it is and idles.
  paused: boolean;
  // Unmapped while a full-screen window is active on the pet's monitor.
  hideOnFullScreen: boolean;
}

export const SETTINGS_KEY = "pelu-pet-player.settings.v1";
export const LAST_PACK_PATH_KEY = "pelu-pet-player.last-pack-path";

export const SLEEP_AFTER_CHOICES = [1, 3, 5, 10] as const;
export const IDLE_TRIGGER_MINUTES = [1, 3, 5, 10, 20] as const;
export const RANDOM_TRIGGER_MINUTES = [2, 5, 10, 15, 30] as const;

export const DEFAULT_SETTINGS: Readonly<PlayerSettings> = Object.freeze({
  wander: true,
  wanderSpeedPercent: 10,
  sleeping: true,
  sleepAfterMinutes: 1,
  useWalking: true,
  useDragging: true,
  actionTriggers: Object.freeze({}) as Record<string, unknown>,
  paused: false,
  hideOnFullScreen: false,
});

export const DEFAULT_TRIGGER: Readonly<ActionTrigger> = Object.freeze({
  onClick: false,
  idleAfterMinutes: 0,
  randomEveryMinutes: 0,
});

const SETTINGS_FIELDS = Object.keys(DEFAULT_SETTINGS) as (keyof PlayerSettings)[];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function defaults(): PlayerSettings {
  return { ...DEFAULT_SETTINGS, actionTriggers: {} };
}

// Stored values are taken as they are; only `actionTriggers` must be an object (an array counts,
// keyed by position). Keys the record doesn't define are carried along to every later save.
export function loadSettings(): PlayerSettings {
  try {
    const text = localStorage.getItem(SETTINGS_KEY);
    if (!text) return defaults();
    const parsed: unknown = JSON.parse(text);
    if (!isObject(parsed)) return defaults();
    const stored = parsed as Record<string, unknown>;
    return { ...defaults(), ...stored, actionTriggers: isObject(stored.actionTriggers) ? stored.actionTriggers : {} };
  } catch {
    return defaults();
  }
}

// A refused write (quota, storage disabled) leaves the value in memory only; the next change tries again.
function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Nothing to tell the user: the player keeps running on the in-memory value.
  }
}

export function saveSettings(settings: PlayerSettings): void {
  // No prototype, so that carried keys such as "constructor" or "__proto__" are plain keys too.
  const ordered: Record<string, unknown> = Object.create(null);
  for (const field of SETTINGS_FIELDS) ordered[field] = settings[field];
  for (const [key, value] of Object.entries(settings)) if (!Object.hasOwn(ordered, key)) ordered[key] = value;
  store(SETTINGS_KEY, JSON.stringify(ordered));
}

// Invalid fields count as off; the stored entry is never touched.
export function normalizeTrigger(entry: unknown): ActionTrigger {
  if (!isObject(entry)) return { ...DEFAULT_TRIGGER };
  const idle = entry.idleAfterMinutes;
  const random = entry.randomEveryMinutes;
  return {
    onClick: entry.onClick === true,
    idleAfterMinutes: typeof idle === "number" && (IDLE_TRIGGER_MINUTES as readonly number[]).includes(idle) ? idle : 0,
    randomEveryMinutes:
      typeof random === "number" && (RANDOM_TRIGGER_MINUTES as readonly number[]).includes(random) ? random : 0,
  };
}

export function applySettingsChange(settings: PlayerSettings, change: Partial<PlayerSettings>): PlayerSettings {
  return { ...settings, ...change };
}

// The entry keeps its stored fields (even invalid ones) except those the change names.
export function applyTriggerChange(
  settings: PlayerSettings,
  id: string,
  change: Partial<ActionTrigger>,
): PlayerSettings {
  const stored = settings.actionTriggers[id];
  const base = isObject(stored) ? stored : DEFAULT_TRIGGER;
  return { ...settings, actionTriggers: { ...settings.actionTriggers, [id]: { ...base, ...change } } };
}

export function loadLastPackPath(): string {
  try {
    return localStorage.getItem(LAST_PACK_PATH_KEY) ?? "";
  } catch {
    return "";
  }
}

export function saveLastPackPath(path: string): void {
  store(LAST_PACK_PATH_KEY, path);
}

// Once the host has said that the profile can be written: saves the settings in use then, which
// writes back defaults over a missing or corrupt entry, and then every new value the owner takes.
// A profile that could not be read or written is never written to.
export function startSettingsSaving(owner: {
  readonly settings: PlayerSettings;
  readonly storageWritable: Promise<boolean>;
  subscribe(listener: (field: string) => void): () => void;
}): () => void {
  let stopped = false;
  let unsubscribe = () => {};
  void owner.storageWritable.then((writable) => {
    if (!writable || stopped) return;
    saveSettings(owner.settings);
    unsubscribe = owner.subscribe((field) => {
      if (field === "settings") saveSettings(owner.settings);
    });
  });
  return () => {
    stopped = true;
    unsubscribe();
  };
}
