// How the program ends: its window closed by the page or by the window manager.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  keyboard, launchApp, makeHome, removeHome, requiredEnv, startDesktop, waitFor,
} from './lib/index.mjs';
import { execFileSync } from 'node:child_process';

let desktop;
const homes = [];

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  await desktop?.stop();
  for (const home of homes) removeHome(home);
});

async function start() {
  const home = makeHome();
  homes.push(home);
  return launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
}

const activeWindow = () => Number(execFileSync('xdotool', ['getactivewindow'], { env: desktop.env, encoding: 'utf8' }));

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
