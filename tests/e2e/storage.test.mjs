// The page's local storage lives in the profile under XDG_DATA_HOME and outlives the process, and a
// profile that cannot be read or written never loses what it holds.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, renameSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  center,
  geometry,
  killProcesses,
  LAST_PACK_PATH_KEY,
  launchApp,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  seedLocalStorage,
  SETTINGS_KEY,
  sleep,
  startDesktop,
  STILL_SETTINGS,
  waitFor,
} from './lib/index.mjs';

const KEY = 'pelu-e2e.probe';
const OTHER_KEY = 'pelu-e2e.other';
let desktop;
const homes = [];

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  await desktop?.stop();
  for (const home of homes) removeHome(home);
});

const start = (home) => launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
const storedValue = (app) => app.run('return localStorage.getItem(arguments[0])', [KEY]);

// SIGKILL hits the main process only; its helpers get a moment to notice, as they would on a desktop.
async function killMain(app) {
  app.kill('SIGKILL');
  assert.equal(await app.exitStatus(), 128 + 9);
  app.session.abandon();
  await waitFor('the helpers of the killed program to end', () => app.processes().length === 0, {
    timeoutMs: 5000,
  }).catch(() => killProcesses(app.processes()));
}

// Sets the value in one run, ends that run the given way, and reads the value in the next.
async function survives(end, { settleMs }) {
  const home = makeHome();
  homes.push(home);
  const value = `written ${new Date().toISOString()} 中文`;
  const first = await start(home);
  await first.run('localStorage.setItem(arguments[0], arguments[1])', [KEY, value]);
  await sleep(settleMs);
  await end(first);
  const second = await start(home);
  try {
    return (await storedValue(second)) === value;
  } finally {
    await second.closeWindow();
  }
}

test('local storage is there again after the window is closed and the program restarted', async () => {
  assert.ok(await survives((app) => app.closeWindow(), { settleMs: 0 }));
});

test('local storage written a second before a SIGKILL of the main process is there again', async () => {
  assert.ok(await survives(killMain, { settleMs: 1000 }));
});

// WebKit writes local storage behind the page's back, so a kill right after a write may lose that
// write, but never what was stored before it.
test('a SIGKILL just after a write loses at most that write', async () => {
  const home = makeHome();
  homes.push(home);
  await seedLocalStorage({
    desktop,
    binary: requiredEnv('PELU_APP_AUTOMATION'),
    home,
    items: { [KEY]: 'before', [OTHER_KEY]: 'kept' },
  });
  const first = await start(home);
  await first.run('localStorage.setItem(arguments[0], arguments[1])', [KEY, 'after']);
  await killMain(first);
  const second = await start(home);
  try {
    assert.equal(await second.run('return localStorage.getItem(arguments[0])', [OTHER_KEY]), 'kept');
    assert.ok(['before', 'after'].includes(await storedValue(second)));
  } finally {
    await second.closeWindow();
  }
});

// The content filter that WebKit compiles at every start stands for its caches.
test("the web view's caches go to XDG_CACHE_HOME (else ~/.cache), the data folder keeps only its data", async (t) => {
  const binary = requiredEnv('PELU_APP_AUTOMATION');
  for (const cacheHome of [null, 'elsewhere/cache']) {
    await t.test(cacheHome ? 'XDG_CACHE_HOME set' : 'XDG_CACHE_HOME unset', async () => {
      const home = makeHome();
      homes.push(home);
      const env = cacheHome ? { XDG_CACHE_HOME: join(home, cacheHome) } : {};
      const app = await launchApp({ desktop, binary, home, env });
      assert.equal(await app.closeWindow(), 0);
      const cache = join(home, cacheHome ?? '.cache', 'com.pelu.PetPlayer');
      assert.ok(existsSync(join(cache, 'content-filters')), `no content filter under ${cache}`);
      // The web view's data, the lock that keeps a second program off it, and the list of pets.
      assert.deepEqual(readdirSync(join(home, '.local/share/com.pelu.PetPlayer')).sort(), [
        'data',
        'instance.lock',
        'pets',
      ]);
    });
  }
});

// Where WebKit keeps the page's local storage inside XDG_DATA_HOME.
const STORAGE_FOLDER = 'com.pelu.PetPlayer/data/localstorage';
const DATABASE = 'pelu_app_0.localstorage';
const STORED = {
  [SETTINGS_KEY]: JSON.stringify({ ...STILL_SETTINGS, sleepAfterMinutes: 5 }),
  [LAST_PACK_PATH_KEY]: requiredEnv('PELU_SAMPLE_PACK'),
  // Text that a careless copy into the page would break.
  'pelu-e2e.awkward': '"quoted" \\ back\nslash </script> \u2028 中文 🐱',
};
const NOTE = '設定資料夾無法讀寫，這次的設定不會保存。';
const asRoot = process.getuid() === 0;
const storedItems = (app) =>
  app.run('return Object.fromEntries(arguments[0].map((key) => [key, localStorage.getItem(key)]))', [
    Object.keys(STORED),
  ]);

// A small file system of its own as XDG_DATA_HOME, so that it can be filled or made read-only.
function mountSmall(dataHome) {
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=2m,mode=0755', 'tmpfs', dataHome]);
  return () => execFileSync('umount', ['--lazy', dataHome]);
}

// Moves the storage folder aside for the fault and back afterwards.
const insteadOfFolder = (make) => ({
  apply: (dataHome) => {
    const folder = join(dataHome, STORAGE_FOLDER);
    renameSync(folder, `${folder}.kept`);
    make(folder);
  },
  remove: (dataHome) => {
    const folder = join(dataHome, STORAGE_FOLDER);
    rmSync(folder, { recursive: true });
    renameSync(`${folder}.kept`, folder);
  },
});

// Each fault is put in place after a run that stored STORED, and taken away while the last faulty run
// is still going, so that anything that run wrote would reach the disk when it closes. `readable`: the
// faulty runs can still read what was stored, and the page gets it.
const FAULTS = [
  asRoot && {
    name: 'a full disk, three starts',
    mount: mountSmall,
    starts: 3,
    readable: true,
    apply: (dataHome) =>
      execFileSync('sh', ['-c', 'cat /dev/zero > "$1/filler" 2>/dev/null || true', 'fill', dataHome]),
    remove: (dataHome) => rmSync(join(dataHome, 'filler')),
  },
  asRoot
    ? {
        name: 'a read-only file system',
        mount: mountSmall,
        readable: true,
        apply: (dataHome) => execFileSync('mount', ['-o', 'remount,ro', dataHome]),
        remove: (dataHome) => execFileSync('mount', ['-o', 'remount,rw', dataHome]),
      }
    : {
        name: 'a read-only folder',
        readable: true,
        apply: (dataHome) => chmodSync(join(dataHome, STORAGE_FOLDER), 0o555),
        remove: (dataHome) => chmodSync(join(dataHome, STORAGE_FOLDER), 0o755),
      },
  {
    name: "a directory in the database's place",
    ...insteadOfFolder((folder) => mkdirSync(join(folder, DATABASE), { recursive: true })),
  },
  {
    name: 'a link to a database that is gone',
    ...insteadOfFolder((folder) => {
      mkdirSync(folder);
      symlinkSync(join(folder, '..', 'gone', DATABASE), join(folder, DATABASE));
    }),
  },
].filter(Boolean);

// The panel's note, opening the panel with a right click where the stored pack is shown instead.
async function storageNote(app) {
  const note = () =>
    app.run(
      "const note = document.querySelector('.storage-note'); return note?.offsetParent ? note.textContent : null",
    );
  if (!(await app.run("return document.querySelector('.panel') !== null"))) {
    await waitFor('the stored pack', () => app.run("return document.querySelector('.stage') !== null"));
    await pointer.click(desktop.env, center(await geometry(desktop.env, app.windowId)), 3);
  }
  return waitFor('the panel to say that the profile cannot be kept', note);
}

test('a profile that cannot be written is left as it was, its items given to the page, and said so', async (t) => {
  if (!asRoot) t.diagnostic('a full disk needs root to mount a small file system; the read-only folder stands in');
  for (const fault of FAULTS) {
    await t.test(fault.name, async () => {
      const home = makeHome();
      homes.push(home);
      const dataHome = join(home, '.local/share');
      mkdirSync(dataHome, { recursive: true });
      const unmount = fault.mount?.(dataHome);
      try {
        const binary = requiredEnv('PELU_APP_AUTOMATION');
        await seedLocalStorage({ desktop, binary, home, items: STORED });
        fault.apply(dataHome);
        const starts = fault.starts ?? 1;
        for (let run = 1; run <= starts; run++) {
          const faulty = await start(home);
          assert.deepEqual(await faulty.invoke('app.profile_usable'), { ok: true, value: false });
          const nothing = Object.fromEntries(Object.keys(STORED).map((key) => [key, null]));
          assert.deepEqual(await storedItems(faulty), fault.readable ? STORED : nothing);
          assert.equal(await storageNote(faulty), NOTE);
          // Long enough for the start-up save and WebKit's write-behind of local storage.
          await sleep(1500);
          if (run === starts) fault.remove(dataHome);
          assert.equal(await faulty.closeWindow(), 0);
        }
        const next = await start(home);
        try {
          assert.deepEqual(await next.invoke('app.profile_usable'), { ok: true, value: true });
          assert.deepEqual(await storedItems(next), STORED);
        } finally {
          await next.closeWindow();
        }
      } finally {
        unmount?.();
      }
    });
  }
});
