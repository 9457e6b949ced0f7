// The page's local storage lives in the profile under XDG_DATA_HOME and outlives the process.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  killProcesses, launchApp, makeHome, removeHome, requiredEnv, sleep, startDesktop, waitFor,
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
  await waitFor('the helpers of the killed program to end', () => app.processes().length === 0, { timeoutMs: 5000 })
    .catch(() => killProcesses(app.processes()));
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
