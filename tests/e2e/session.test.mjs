// A normal session through the real pointer and keyboard: the first start's import with a typed path
// and Return, the panel, a second import from it, a drag, the status-area menu's hide, show and
// settings, and the panel's exit button. The terminal shows nothing of GTK's or GLib's along the way.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  answerFileDialog,
  geometry,
  keyboard,
  launchApp,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  settledGeometry,
  startDesktop,
  startStatusArea,
  waitFor,
  waitForWindow,
} from './lib/index.mjs';

const pack = requiredEnv('PELU_SAMPLE_PACK');
let desktop;
let area;
let app;
let home;

before(async () => {
  desktop = await startDesktop({ compositor: true });
  area = await startStatusArea(desktop);
  home = makeHome();
  app = await launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
});

after(async () => {
  if (app && !app.exited()) await app.closeWindow();
  area?.stop();
  await desktop?.stop();
  if (home) removeHome(home);
});

// The screen point at the centre of the element matching `selector`, scrolled into view first.
async function screenPointOf(selector) {
  const box = await app.run(
    `const element = document.querySelector(arguments[0]);
     element.scrollIntoView({ block: 'nearest' });
     const { left, top, width, height } = element.getBoundingClientRect();
     return { x: left + width / 2, y: top + height / 2 };`,
    [selector],
  );
  const { x, y } = await geometry(desktop.env, app.windowId);
  return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
}

const showsPet = () =>
  app.run("return document.querySelector('.stage') !== null && document.querySelector('.panel') === null");

// Clicks the import button `selector`, types the pack's path into the dialog and confirms it with Return.
async function importWithReturn(selector) {
  // Where the window sizing has put the panel, not where the window first opened.
  await settledGeometry(desktop.env, app.windowId);
  await pointer.click(desktop.env, await screenPointOf(selector));
  const dialog = await waitForWindow(desktop.env, { name: '^匯入' });
  await answerFileDialog(desktop.env, dialog, pack);
  await waitFor('the pet with its panel closed', showsPet);
}

async function openPanel() {
  await pointer.click(desktop.env, await screenPointOf('.stage'), 3);
  await waitFor('the panel', () => app.run("return document.querySelector('.panel') !== null"));
  await settledGeometry(desktop.env, app.windowId);
}

const GTK_COMPLAINT = /\b(?:Gtk|Gdk|GLib(?:-[A-Za-z]+)?)-(?:WARNING|CRITICAL)\b/;

// Waits until the menu's first item reads `label`, which follows what the page last set.
const menuReads = (label) => waitFor(`the menu to offer ${label}`, async () => (await area.open())[0]?.label === label);

test('import twice with Return, the panel, a drag, the status-area menu and quit: no GTK or GLib warning', async () => {
  await importWithReturn('.primary-button');
  await openPanel();
  await importWithReturn('.secondary-button');

  const before = await settledGeometry(desktop.env, app.windowId);
  await pointer.drag(
    desktop.env,
    { x: before.x + before.width / 2, y: before.y + before.height / 2 },
    { dx: 120, dy: 80 },
  );
  const moved = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual({ x: moved.x - before.x, y: moved.y - before.y }, { x: 120, y: 80 });

  await area.waitForItem();
  await menuReads('隱藏角色');
  await area.click('隱藏角色');
  await menuReads('顯示角色');
  await area.click('顯示角色');
  await menuReads('隱藏角色');
  await area.click('設定…');
  await waitFor('the panel', () => app.run("return document.querySelector('.panel') !== null"));
  await settledGeometry(desktop.env, app.windowId);
  await pointer.click(desktop.env, await screenPointOf('.exit-button'));
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();
  const complaints = app
    .stderr()
    .split('\n')
    .filter((line) => GTK_COMPLAINT.test(line));
  assert.deepEqual(complaints, []);
});
