// The pet window takes the pointer only where its character is: a click beside it reaches the window
// below, one on it drags the pet; and without a compositing manager only the character shows, no
// black square round it.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  DISC_RADIUS,
  distinctFramesSheet,
  launchStillPet,
  makeHome,
  openTestWindow,
  pointer,
  removeHome,
  requiredEnv,
  settledGeometry,
  startDesktop,
  waitFor,
  writePack,
} from './lib/index.mjs';

// The disc's edge on screen at scale 1, from the centre of the 224 px window: a 256 px cell is 160 px.
const DISC_EDGE = Math.ceil((DISC_RADIUS * 160) / 256);
const BACKDROP = [246, 245, 244]; // GTK's window background

async function withPet({ compositor }, body) {
  const desktop = await startDesktop({ compositor });
  const home = makeHome();
  let backdrop;
  let app;
  try {
    backdrop = await openTestWindow(desktop, { x: 600, y: 250, width: 700, height: 600 });
    const pack = writePack(join(home, 'disc.pelupack.zip'), { idle: distinctFramesSheet() });
    app = await launchStillPet({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home, pack });
    await body({ desktop, app, backdrop, pet: await settledGeometry(desktop.env, app.windowId) });
  } finally {
    await app?.closeWindow();
    backdrop?.close();
    await desktop.stop();
    removeHome(home);
  }
}

test('a click 8 px beside the character lands on the window below; a press on it drags the pet', () =>
  withPet({ compositor: true }, async ({ desktop, app, backdrop, pet }) => {
    const centre = { x: pet.x + 112, y: pet.y + 112 };
    const beside = { x: centre.x - DISC_EDGE - 8, y: centre.y };
    const from = backdrop.events.length;
    await pointer.click(desktop.env, beside);
    await backdrop.waitForEvent((e) => e.event === 'button' && e.x === beside.x && e.y === beside.y, { from });

    await pointer.drag(desktop.env, centre, { dx: 60, dy: 40 });
    const moved = await waitFor('the pet to move with the pointer', async () => {
      const now = await settledGeometry(desktop.env, app.windowId);
      return now.x !== pet.x && now;
    });
    assert.deepEqual({ dx: moved.x - pet.x, dy: moved.y - pet.y }, { dx: 60, dy: 40 });
    assert.deepEqual(
      backdrop.events.filter((e) => e.event === 'button' && e.x === centre.x && e.y === centre.y),
      [],
      'the press on the character went to the pet, not below',
    );
  }));

test('without a compositing manager the character shows without a square round it', () =>
  withPet({ compositor: false }, async ({ desktop, pet }) => {
    const pixel = async (x, y) => [...(await desktop.pixels({ x: pet.x + x, y: pet.y + y, width: 1, height: 1 }))];
    await waitFor('the character on screen', async () => (await pixel(112, 112)).join() !== BACKDROP.join());
    for (const [x, y] of [
      [3, 3],
      [220, 3],
      [3, 220],
      [220, 220],
      // where the shadow falls with a compositor
      [112, 112 + DISC_EDGE + 8],
    ])
      assert.deepEqual(await pixel(x, y), BACKDROP, `at ${x}, ${y} of the window`);
    const inside = await pixel(112, 112);
    assert.ok(Math.max(...inside) > 60, `the character's own colour, not black: ${inside}`);
  }));
