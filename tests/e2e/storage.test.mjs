// The page's local storage lives in the profile under XDG_DATA_HOME and outlives the process, and a
// profile that cannot be read or written never loses what it holds.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  killProcesses,
  launchApp,
  makeHome,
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

// Not a requirement: a record of what WebKit does when the kill follows the write at once.
test('local storage written just before a SIGKILL (observed, not required)', async (t) => {
  const kept = await survives(killMain, { settleMs: 0 });
  t.diagnostic(`a write followed at once by SIGKILL was ${kept ? 'kept' : 'lost'}`);
});

// Where WebKit keeps the page's local storage inside XDG_DATA_HOME.
const STORAGE_FOLDER = 'com.pelu.PetPlayer/data/localstorage';
const DATABASE = 'pelu_app_0.localstorage';
const STORED = { ...STILL_SETTINGS, sleepAfterMinutes: 5, carried: 'kept across runs' };
const NOTE = '設定資料夾無法讀寫，這次的設定不會保存。';
const asRoot = process.getuid() === 0;

// A small file system of its own as XDG_DATA_HOME, so that it can be filled or made read-only.
function mountSmall(dataHome) {
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=16m,mode=0755', 'tmpfs', dataHome]);
  return () => execFileSync('umount', ['--lazy', dataHome]);
}

// Each fault is put in place after a run that stored STORED, and taken away while the faulty run is
// still going, so that anything that run wrote would reach the disk when it closes.
const FAULTS = [
  asRoot && {
    name: 'a full disk',
    mount: mountSmall,
    apply: (dataHome) =>
      execFileSync('sh', ['-c', 'cat /dev/zero > "$1/filler" 2>/dev/null || true', 'fill', dataHome]),
    remove: (dataHome) => rmSync(join(dataHome, 'filler')),
  },
  asRoot
    ? {
        name: 'a read-only file system',
        mount: mountSmall,
        apply: (dataHome) => execFileSync('mount', ['-o', 'remount,ro', dataHome]),
        remove: (dataHome) => execFileSync('mount', ['-o', 'remount,rw', dataHome]),
      }
    : {
        name: 'a read-only folder',
        apply: (dataHome) => chmodSync(join(dataHome, STORAGE_FOLDER), 0o555),
        remove: (dataHome) => chmodSync(join(dataHome, STORAGE_FOLDER), 0o755),
      },
  {
    name: "a directory in the database's place",
    apply: (dataHome) => {
      const folder = join(dataHome, STORAGE_FOLDER);
      renameSync(folder, `${folder}.kept`);
      mkdirSync(join(folder, DATABASE), { recursive: true });
    },
    remove: (dataHome) => {
      const folder = join(dataHome, STORAGE_FOLDER);
      rmSync(folder, { recursive: true });
      renameSync(`${folder}.kept`, folder);
    },
  },
  {
    name: 'a link to a database that is gone',
    apply: (dataHome) => {
      const folder = join(dataHome, STORAGE_FOLDER);
      renameSync(folder, `${folder}.kept`);
      mkdirSync(folder);
      symlinkSync(join(dataHome, 'gone', DATABASE), join(folder, DATABASE));
    },
    remove: (dataHome) => {
      const folder = join(dataHome, STORAGE_FOLDER);
      rmSync(folder, { recursive: true });
      renameSync(`${folder}.kept`, folder);
    },
  },
].filter(Boolean);

test('a profile that cannot be read or written is said so in the panel and keeps what it held', async (t) => {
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
        await seedLocalStorage({ desktop, binary, home, items: { [SETTINGS_KEY]: JSON.stringify(STORED) } });
        fault.apply(dataHome);
        const faulty = await start(home);
        const note = () =>
          faulty.run(
            "const note = document.querySelector('.storage-note'); return note?.offsetParent ? note.textContent : null",
          );
        await waitFor('the panel to say that the profile cannot be kept', async () => (await note()) === NOTE);
        // Long enough for the start-up save and WebKit's write-behind of local storage.
        await sleep(1500);
        fault.remove(dataHome);
        assert.equal(await faulty.closeWindow(), 0);
        const next = await start(home);
        try {
          assert.deepEqual(
            JSON.parse(await next.run('return localStorage.getItem(arguments[0])', [SETTINGS_KEY])),
            STORED,
          );
          assert.equal(await next.run("return document.querySelector('.storage-note')"), null);
        } finally {
          await next.closeWindow();
        }
      } finally {
        unmount?.();
      }
    });
  }
});
