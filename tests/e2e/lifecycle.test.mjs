// A start beside a running one, and how the program ends: its window closed by the page or by the window manager.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { keyboard, launchApp, makeHome, removeHome, requiredEnv, startDesktop, waitFor } from './lib/index.mjs';

let desktop;
const homes = [];

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  await desktop?.stop();
  for (const home of homes) removeHome(home);
});

async function start(home = makeHome()) {
  homes.push(home);
  return launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
}

const identity = async (app) => [(await app.invoke('app.name')).value, (await app.invoke('app.version')).value];

const activeWindow = () => Number(execFileSync('xdotool', ['getactivewindow'], { env: desktop.env, encoding: 'utf8' }));

test('a second start beside a running one is a second, independent program with its own window', async () => {
  const home = makeHome();
  const first = await start(home);
  const second = await start(home);
  assert.notEqual(second.pid, first.pid);
  assert.notEqual(second.windowId, first.windowId);
  for (const app of [first, second])
    assert.deepEqual(await identity(app), ['Pelu Pet Player', requiredEnv('PELU_VERSION')]);
  assert.equal(await second.closeWindow(), 0);
  assert.equal(first.exited(), false);
  assert.deepEqual(await identity(first), ['Pelu Pet Player', requiredEnv('PELU_VERSION')]);
  assert.equal(await first.closeWindow(), 0);
});

test('window.close ends the program with status 0', async () => {
  const app = await start();
  assert.equal(await app.closeWindow(), 0);
});

test('Alt+F4 ends the program with status 0', async () => {
  const app = await start();
  await waitFor('the pet window to have the focus', () => activeWindow() === app.windowId);
  await keyboard.press(desktop.env, 'alt+F4');
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();
});
