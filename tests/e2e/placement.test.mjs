// Where the real program puts its pet: it stays where the user left it, across the panel's opening and
// closing and across a new start of its page, and a drop mostly off the screen keeps it within reach.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import {
  drawnSheet,
  geometry,
  LAST_PACK_PATH_KEY,
  makeHome,
  pointer,
  removeHome,
  settledGeometry,
  startStillPetDesktop,
  waitFor,
  writePack,
} from './lib/index.mjs';

let desktop;
let app;
let stop;
let packs;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop());
  packs = makeHome();
});

after(async () => {
  await stop?.();
  removeHome(packs);
});

const placed = async (x, y) => {
  await app.invoke('window.set_position', { x, y });
  return waitFor(`the pet at ${x}, ${y}`, async () => {
    const now = await settledGeometry(desktop.env, app.windowId);
    return now.x === x && now.y === y && now;
  });
};

// The stage's rectangle on the screen.
const stageOnScreen = async () => {
  const window = await settledGeometry(desktop.env, app.windowId);
  const stage = await app.run(
    "const { x, y } = document.querySelector('section.stage').getBoundingClientRect(); return { x, y };",
  );
  return { x: window.x + stage.x, y: window.y + stage.y, window };
};

const panelShown = (shown) =>
  waitFor(`the panel ${shown ? 'open' : 'closed'}`, async () => {
    const open = await app.run("return document.querySelector('section.panel') !== null");
    const { height } = await settledGeometry(desktop.env, app.windowId);
    return open === shown && height === (shown ? 650 : 224);
  });

test('the panel opens without moving the pet and, closed, leaves it exactly where it was', async (t) => {
  for (const [name, corner, stageWhileOpen] of [
    ['well inside the screen', { x: 300, y: 200 }, { x: 300, y: 200 }],
    // The open column is pulled up inside the screen, and only while it is open.
    ['near the bottom-right corner', { x: 1650, y: 800 }, { x: 1650, y: 426 }],
  ]) {
    await t.test(name, async () => {
      const compact = await placed(corner.x, corner.y);
      await pointer.click(desktop.env, { x: compact.x + 112, y: compact.y + 112 }, 3);
      await panelShown(true);
      const open = await stageOnScreen();
      assert.deepEqual({ x: open.x, y: open.y }, stageWhileOpen);
      await pointer.click(desktop.env, { x: open.x + 112, y: open.y + 112 }, 3);
      await panelShown(false);
      const closed = await settledGeometry(desktop.env, app.windowId);
      assert.deepEqual({ x: closed.x, y: closed.y }, corner);
    });
  }
});

test('a pet dropped mostly off the right edge keeps 48 px on the screen', async () => {
  // A character that fills its box, so that a press near the window's edge is on it: the window takes
  // the pointer only on the character.
  const pack = writePack(join(packs, 'box.pelupack.zip'), { idle: drawnSheet(() => [120, 160, 120, 255]) });
  await app.run('localStorage.setItem(arguments[0], arguments[1]); location.reload();', [LAST_PACK_PATH_KEY, pack]);
  await waitFor('the page started again with that pack', () =>
    app.run("return document.querySelector('.stage')?.getAttribute('aria-label') === 'E2E 桌面夥伴'"),
  );
  const start = await placed(1500, 500);
  // Pressed 3 px inside the character's box and carried to the screen's last column: 36 px would show.
  await pointer.drag(desktop.env, { x: start.x + 35, y: start.y + 112 }, { dx: 1919 - start.x - 35, dy: 0 });
  // The page learns of the drop 220 ms after the window last moved.
  await waitFor('the pet pulled back', async () => (await geometry(desktop.env, app.windowId)).x < 1884, {
    timeoutMs: 3000,
  }).catch(() => {});
  const end = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual({ x: end.x, y: end.y }, { x: 1920 - 48, y: 500 });
});

test("a page started again with its pet over a monitor's edge leaves it there", async () => {
  await placed(1700, 500);
  await app.run('location.reload()');
  await waitFor('the page started again with its pack', () =>
    app.run("return document.readyState === 'complete' && document.querySelector('.sprite-idle') !== null"),
  );
  // Given the time a pull-back would take.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const { x, y } = await geometry(desktop.env, app.windowId);
  assert.deepEqual({ x, y }, { x: 1700, y: 500 });
});
