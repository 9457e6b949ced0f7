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

// The label of the first pet, the one every earlier version had (`window.label`).
export const FIRST_PET = "pet";

// One pet's two entries. Every pet of the program shares the origin's local storage, so each keeps
// its own: the first pet the two it always kept, every other pet two named after its label. Once
// forgotten (the pet was removed), nothing is written to them again.
export interface PetStorage {
  readonly label: string;
  readonly settingsKey: string;
  readonly lastPackPathKey: string;
  forgotten: boolean;
}

export function petStorage(label: string): PetStorage {
  if (label === FIRST_PET)
    return { label, settingsKey: SETTINGS_KEY, lastPackPathKey: LAST_PACK_PATH_KEY, forgotten: false };
  return {
    label,
    settingsKey: `pelu-pet-player.${label}.settings.v1`,
    lastPackPathKey: `pelu-pet-player.${label}.last-pack-path`,
    forgotten: false,
  };
}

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
export function loadSettings(storage: PetStorage = petStorage(FIRST_PET)): PlayerSettings {
  try {
    const text = localStorage.getItem(storage.settingsKey);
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
function store(storage: PetStorage, key: string, value: string): void {
  if (storage.forgotten) return;
  try {
    localStorage.setItem(key, value);
  } catch {
    // Nothing to tell the user: the player keeps running on the in-memory value.
  }
}

export function saveSettings(settings: PlayerSettings, storage: PetStorage = petStorage(FIRST_PET)): void {
  // No prototype, so that carried keys such as "constructor" or "__proto__" are plain keys too.
  const ordered: Record<string, unknown> = Object.create(null);
  for (const field of SETTINGS_FIELDS) ordered[field] = settings[field];
  for (const [key, value] of Object.entries(settings)) if (!Object.hasOwn(ordered, key)) ordered[key] = value;
  store(storage, storage.settingsKey, JSON.stringify(ordered));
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

export function loadLastPackPath(storage: PetStorage = petStorage(FIRST_PET)): string {
  try {
    return localStorage.getItem(storage.lastPackPathKey) ?? "";
  } catch {
    return "";
  }
}

export function saveLastPackPath(path: string, storage: PetStorage = petStorage(FIRST_PET)): void {
  store(storage, storage.lastPackPathKey, path);
}

// The pet goes: its entries with it, and none written again by what is still under way.
export function forgetPet(storage: PetStorage): void {
  storage.forgotten = true;
  try {
    localStorage.removeItem(storage.settingsKey);
    localStorage.removeItem(storage.lastPackPathKey);
  } catch {
    // Storage that cannot be written kept nothing of the pet either.
  }
}

// Once the host has said that the profile can be written: saves the settings in use then, which
// writes back defaults over a missing or corrupt entry, and then every new value the owner takes.
// A profile that could not be read or written is never written to.
export function startSettingsSaving(owner: {
  readonly settings: PlayerSettings;
  readonly storage: PetStorage;
  readonly storageWritable: Promise<boolean>;
  subscribe(listener: (field: string) => void): () => void;
}): () => void {
  let stopped = false;
  let unsubscribe = () => {};
  void owner.storageWritable.then((writable) => {
    if (!writable || stopped) return;
    saveSettings(owner.settings, owner.storage);
    unsubscribe = owner.subscribe((field) => {
      if (field === "settings") saveSettings(owner.settings, owner.storage);
    });
  });
  return () => {
    stopped = true;
    unsubscribe();
  };
}
