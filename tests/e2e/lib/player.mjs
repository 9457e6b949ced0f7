// Starting the program with the player page in a known, still state.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeHome, removeHome, requiredEnv } from './app.mjs';
import { startDesktop, waitFor } from './desktop.mjs';

export const SETTINGS_KEY = 'pelu-pet-player.settings.v1';
export const LAST_PACK_PATH_KEY = 'pelu-pet-player.last-pack-path';

// No wandering and no sleep: the window moves and changes only when a test asks it to.
export const STILL_SETTINGS = {
  wander: false,
  wanderSpeedPercent: 10,
  sleeping: false,
  sleepAfterMinutes: 1,
  useWalking: true,
  useDragging: true,
  actionTriggers: {},
  paused: false,
  hideOnFullScreen: false,
};

// The first pet's label, then "pet-2", "pet-3", …
export const petLabel = (index) => (index === 0 ? 'pet' : `pet-${index + 1}`);

// A pet's two entries in local storage: the first pet's of old, any other's named after its label.
export const petKeys = (label) =>
  label === 'pet'
    ? { settings: SETTINGS_KEY, lastPackPath: LAST_PACK_PATH_KEY }
    : { settings: `pelu-pet-player.${label}.settings.v1`, lastPackPath: `pelu-pet-player.${label}.last-pack-path` };

// The profile's list of pets, `places` the corner of each one's compact window (logical px), in order.
export function writePetsFile(home, places) {
  const folder = join(home, '.local/share/com.pelu.PetPlayer');
  mkdirSync(folder, { recursive: true });
  const labels = places.map((_, i) => petLabel(i));
  const groups = places.map(({ x, y }, i) => `[${labels[i]}]\nx=${x}\ny=${y}\n`);
  writeFileSync(join(folder, 'pets'), [`[pets]\norder=${labels.join(';')};\n`, ...groups].join('\n'));
}

// As many still pets as `places`, each showing `pack`, where its place says; started afterwards.
export async function seedPets({ desktop, binary, home, pack, places, settings = STILL_SETTINGS }) {
  const items = {};
  for (const [i] of places.entries()) {
    const keys = petKeys(petLabel(i));
    items[keys.settings] = JSON.stringify(settings);
    items[keys.lastPackPath] = pack;
  }
  await seedLocalStorage({ desktop, binary, home, items });
  // After the seeding start, which writes the list of its one pet as it ends.
  writePetsFile(home, places);
}

// Writes `items` into the page's local storage of `home` through one start and a normal quit.
export async function seedLocalStorage({ desktop, binary, home, items }) {
  const app = await launchApp({ desktop, binary, home });
  await app.run('for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);', [items]);
  await app.closeWindow();
}

// A returning user's start: `pack` loaded from the stored path, panel closed, the window compact and still.
export async function launchStillPet({ desktop, binary, home, pack }) {
  await seedLocalStorage({
    desktop,
    binary,
    home,
    items: { [SETTINGS_KEY]: JSON.stringify(STILL_SETTINGS), [LAST_PACK_PATH_KEY]: pack },
  });
  const app = await launchApp({ desktop, binary, home });
  // The stage names its character once the stored pack has come (its coming closes the panel, so a
  // right click before it would be undone).
  await waitFor('the pet to show the stored pack with its panel closed', () =>
    app.run(
      "const stage = document.querySelector('.stage'); return stage !== null && stage.getAttribute('aria-label') !== 'Pelu 桌面夥伴' && document.querySelector('.panel') === null",
    ),
  );
  return app;
}

// The sample pack's still pet on a desktop of its own, for a test file's `before`; `stop` ends the
// program and the desktop and removes the home, also when the start itself failed.
export async function startStillPetDesktop({ compositor = false } = {}) {
  const desktop = await startDesktop({ compositor });
  const home = makeHome();
  let app;
  const stop = async () => {
    await app?.closeWindow();
    await desktop.stop();
    removeHome(home);
  };
  try {
    app = await launchStillPet({
      desktop,
      binary: requiredEnv('PELU_APP_AUTOMATION'),
      home,
      pack: requiredEnv('PELU_SAMPLE_PACK'),
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return { desktop, app, stop };
}

// In-page: 32 MiB more memory every 20 ms, every byte touched, until the program ends the web process.
// No pack can take that much any more (pack.open refuses a sheet that is no still picture), so the
// page's own script stands in for what would.
const TAKE_MEMORY = `
  window.__peluTakingMemory = true;
  const held = [];
  setInterval(() => { for (let i = 0; i < 2; i++) held.push(new Uint8Array(16 << 20).fill(1)); }, 20);`;

// A `reattach` condition: the page shows its pack and takes no memory yet.
export const PACK_SHOWN = "return document.querySelector('.sprite') !== null && !window.__peluTakingMemory";

export const takeMemory = (app) => app.run(TAKE_MEMORY);

// The page of a program started with a stored pack takes memory twice, each time as soon as it shows
// that pack; the program then starts once more without it and shows why. Resolves when it does.
export async function takeMemoryTwiceWithPackShown(app, { timeoutMs = 90000 } = {}) {
  for (let time = 1; time <= 2; time++) {
    await app.reattach({ ready: PACK_SHOWN, timeoutMs });
    await takeMemory(app);
  }
  await app.reattach({ ready: "return document.querySelector('.error-message') !== null", timeoutMs });
}
