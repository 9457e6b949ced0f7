// Where the real program puts its pet: it stays where the user left it, across the panel's opening and
// closing and across a new start of its page, and a drop mostly off the screen keeps it within reach.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { geometry, pointer, settledGeometry, startStillPetDesktop, waitFor } from './lib/index.mjs';

let desktop;
let app;
let stop;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop());
});

after(() => stop?.());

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
  const start = await placed(1500, 500);
  // Pressed 20 px inside its left edge and carried to the screen's last column: 21 px would show.
  await pointer.drag(desktop.env, { x: start.x + 20, y: start.y + 112 }, { dx: 1919 - start.x - 20, dy: 0 });
  // The page learns of the drop 220 ms after the window last moved.
  await waitFor('the pet pulled back', async () => (await geometry(desktop.env, app.windowId)).x < 1899, {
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
