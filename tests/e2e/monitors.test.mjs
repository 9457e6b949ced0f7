// Two monitors that GDK sees and that come and go (Xorg's dummy driver): the pet is never left on a
// monitor that is gone, and a recall finds the monitor under the pointer.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  geometry,
  launchStillPet,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  settledGeometry,
  startDesktop,
  startStatusArea,
  waitFor,
} from './lib/index.mjs';

const MONITOR = { width: 1920, height: 1080 };
let desktop;
let area;
let app;
const home = makeHome();

before(async () => {
  desktop = await startDesktop({ monitors: [MONITOR, MONITOR] });
  area = await startStatusArea(desktop);
  app = await launchStillPet({
    desktop,
    binary: requiredEnv('PELU_APP_AUTOMATION'),
    home,
    pack: requiredEnv('PELU_SAMPLE_PACK'),
  });
});

after(async () => {
  area?.stop();
  if (app) await app.closeWindow();
  await desktop?.stop();
  removeHome(home);
});

const monitors = async () =>
  (await app.invoke('window.available_monitors')).value.map((m) => [m.position.x, m.size.width]);

test('GDK sees both monitors', async () => {
  assert.deepEqual(await monitors(), [
    [0, 1920],
    [1920, 1920],
  ]);
});

test('recall goes to the middle of the monitor under the pointer', async () => {
  await pointer.moveTo(desktop.env, 1920 + 300, 200);
  await area.waitForItem();
  await area.click('把角色叫回來');
  await waitFor('the pet in the middle of the right monitor', async () => {
    const { x, y } = await geometry(desktop.env, app.windowId);
    return x === 1920 + 848 && y === 428;
  });
});

test('the monitor the pet is on is unplugged: within a second the pet is inside the remaining one', async () => {
  await app.invoke('window.set_position', { x: 1920 + 1500, y: 700 });
  await waitFor(
    'the pet on the right monitor',
    async () => (await geometry(desktop.env, app.windowId)).x === 1920 + 1500,
  );
  await desktop.xrandr(['--output', 'DUMMY1', '--off']);
  const unplugged = Date.now();
  await waitFor(
    'the pet inside the left monitor',
    async () => {
      const { x, y, width, height } = await geometry(desktop.env, app.windowId);
      return x >= 0 && y >= 0 && x + width <= 1920 && y + height <= 1080;
    },
    { timeoutMs: 1000 },
  );
  const elapsed = Date.now() - unplugged;
  const { x, y } = await settledGeometry(desktop.env, app.windowId);
  // Pulled in by the open panel's rule: 8 from the nearest edge, the other coordinate kept.
  assert.deepEqual({ x, y }, { x: 1920 - 224 - 8, y: 700 }, `placed after ${elapsed} ms`);
  assert.deepEqual(await monitors(), [[0, 1920]]);
});

test('plugged in again, the pet stays where it is', async () => {
  const before = await settledGeometry(desktop.env, app.windowId);
  await desktop.xrandr(['--output', 'DUMMY1', '--mode', '1920x1080', '--pos', '1920x0']);
  await waitFor('GDK to see the monitor again', async () => (await monitors()).length === 2);
  assert.deepEqual(await settledGeometry(desktop.env, app.windowId), before);
});
