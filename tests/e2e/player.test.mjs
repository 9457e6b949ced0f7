// The player page in the real program, handled only through the real pointer: the panel, its
// controls, a click trigger and a drag, as a user does them.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  answerFileDialog,
  blankSheet,
  center,
  geometry,
  keyboard,
  LAST_PACK_PATH_KEY,
  pointer,
  requiredEnv,
  SETTINGS_KEY,
  settledGeometry,
  sleep,
  startStillPetDesktop,
  waitFor,
  waitForWindow,
  writePack,
} from './lib/index.mjs';

let desktop;
let app;
let stop;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop({ compositor: true }));
});

after(() => stop?.());

const stored = async () => JSON.parse(await app.run('return localStorage.getItem(arguments[0])', [SETTINGS_KEY]));
const spriteClass = () => app.run("return document.querySelector('.sprite').className");

// The screen point at the centre of the element matching `selector` (the `index`th one), scrolled
// into view first.
async function screenPointOf(selector, index = 0) {
  const box = await app.run(
    `
    const element = document.querySelectorAll(arguments[0])[arguments[1]];
    element.scrollIntoView({ block: 'nearest' });
    const { left, top, width, height } = element.getBoundingClientRect();
    return { x: left + width / 2, y: top + height / 2 };`,
    [selector, index],
  );
  const { x, y } = await geometry(desktop.env, app.windowId);
  return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
}

async function openPanel() {
  await pointer.click(desktop.env, await screenPointOf('.stage'), 3);
  await waitFor('the panel', () => app.run("return document.querySelector('.panel') !== null"));
  return settledGeometry(desktop.env, app.windowId);
}

test('a right click opens the panel at 260 x 650 and its collapse button brings back 224 x 224 where it was', async () => {
  const compact = await settledGeometry(desktop.env, app.windowId);
  const open = await openPanel();
  assert.deepEqual({ width: open.width, height: open.height }, { width: 260, height: 650 });
  await pointer.click(desktop.env, await screenPointOf('.panel-actions .text-button'));
  const closed = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual(closed, compact);
  assert.ok(compact.width === 224 && compact.height === 224);
});

test('Esc on the keyboard closes the panel a right click opened', async () => {
  const compact = await settledGeometry(desktop.env, app.windowId);
  await openPanel();
  await keyboard.press(desktop.env, 'Escape');
  await waitFor('the panel to close', () => app.run("return document.querySelector('.panel') === null"));
  assert.deepEqual(await settledGeometry(desktop.env, app.windowId), compact);
});

test('each checkbox of the settings rows toggles its setting under a real click, off and on again', async (t) => {
  await openPanel();
  // The checkboxes sit at the panel's right edge, beside its scroll bar.
  for (const [index, key] of ['wander', 'sleeping', 'useWalking', 'useDragging'].entries()) {
    await t.test(key, async () => {
      const before = (await stored())[key];
      for (const expected of [!before, before]) {
        await pointer.click(desktop.env, await screenPointOf('label.setting-row input[type=checkbox]', index));
        await waitFor(`${key} to become ${expected}`, async () => (await stored())[key] === expected);
      }
    });
  }
});

test('a click-triggered action set in the panel plays on a click of the pet', async () => {
  await pointer.click(desktop.env, await screenPointOf('.custom-action-row .action-trigger-row input[type=checkbox]'));
  await waitFor('the trigger to be stored', async () => (await stored()).actionTriggers?.wave?.onClick === true);
  await pointer.click(desktop.env, await screenPointOf('.panel-heading .icon-button'));
  await waitFor('the panel to close', () => app.run("return document.querySelector('.panel') === null"));
  await settledGeometry(desktop.env, app.windowId);
  await pointer.click(desktop.env, center(await geometry(desktop.env, app.windowId)));
  await waitFor('the wave', async () => (await spriteClass()) === 'sprite sprite-custom-action sprite-once');
  await waitFor('the wave to end by itself', async () => (await spriteClass()) === 'sprite sprite-idle', {
    timeoutMs: 5000,
  });
});

test('dragging the pet carries the window by the pointer and shows the dragging sheet while held', async () => {
  const start = await settledGeometry(desktop.env, app.windowId);
  const from = center(start);
  await pointer.moveTo(desktop.env, from.x, from.y);
  await pointer.down(desktop.env);
  await sleep(100);
  for (let i = 1; i <= 15; i++) {
    await pointer.moveTo(desktop.env, from.x + 10 * i, from.y + 6 * i);
    await sleep(20);
  }
  await sleep(100);
  const held = await spriteClass();
  await pointer.up(desktop.env);
  assert.equal(held, 'sprite sprite-dragging');
  const end = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual({ dx: end.x - start.x, dy: end.y - start.y }, { dx: 150, dy: 90 });
  await waitFor('the drag to end', async () => (await spriteClass()) === 'sprite sprite-idle');
});

// The loader passes a sheet on its first 24 bytes; the host decodes the rest before it hands the pack over.
test('importing a pack whose idle sheet is cut short names that sheet, and the pack in use stays', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pelu-e2e-broken-'));
  try {
    const broken = writePack(join(folder, 'broken.pelupack.zip'), {
      packageName: 'broken',
      idle: blankSheet().subarray(0, 200),
    });
    const shownSheet = () => app.run("return getComputedStyle(document.querySelector('.sprite')).backgroundImage");
    const before = await shownSheet();
    await openPanel();
    await pointer.click(desktop.env, await screenPointOf('.panel-actions .secondary-button'));
    const dialog = await waitForWindow(desktop.env, { name: '^匯入 PeluPack$' });
    await answerFileDialog(desktop.env, dialog, broken);
    // The loader's message, then the file on a line of its own.
    await waitFor('the message', () =>
      app.run("return document.querySelector('.error-message')?.textContent === arguments[0]", [
        `角色包的圖片無法顯示：sprites/idle.png檔案：${broken}`,
      ]),
    );
    assert.equal(await app.run("return document.querySelector('.pack-caption').textContent"), 'pelu-sample.pelupack');
    // The panel scrolls a new message into view after it shows: the buttons above it move with it.
    await waitFor('the message scrolled into view', () =>
      app.run(`
        const message = document.querySelector('.error-message').getBoundingClientRect();
        const panel = document.querySelector('.panel').getBoundingClientRect();
        return message.top >= panel.top && message.bottom <= panel.bottom + 1;`),
    );
    await pointer.click(desktop.env, await screenPointOf('.panel-actions .text-button'));
    await waitFor('the panel to close', () => app.run("return document.querySelector('.panel') === null"));
    assert.equal(await shownSheet(), before);
    assert.equal(
      await app.run('return localStorage.getItem(arguments[0])', [LAST_PACK_PATH_KEY]),
      requiredEnv('PELU_SAMPLE_PACK'),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
