// What the web view paints stays as painted: the open panel's translucent shadow round it looks the
// same after hovers over every row and every choice list opened and closed. (A web view painting
// without acceleration lays each update of such a pixel over the last, and the shadow darkens.)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openTestWindow, pointer, settledGeometry, sleep, startStillPetDesktop, waitFor } from './lib/index.mjs';

let desktop;
let app;
let stop;
let backdrop;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop({ compositor: true }));
  backdrop = await openTestWindow(desktop, { x: 500, y: 0, width: 900, height: 1040 });
});

after(async () => {
  backdrop?.close();
  await stop?.();
});

const box = (selector) =>
  app.run(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`,
    [selector],
  );

test("the open panel's shadow is the same after hovering its rows and opening its lists", async () => {
  const compact = await settledGeometry(desktop.env, app.windowId);
  await pointer.click(desktop.env, { x: compact.x + 112, y: compact.y + 112 }, 3);
  await waitFor('the panel', () => app.run("return document.querySelector('.panel') !== null"));
  await sleep(1000);
  const window = await settledGeometry(desktop.env, app.windowId);
  const panel = await box('.panel');
  const stage = await box('.stage');
  // The pixels of the window outside the panel's box and the stage (where the character moves): the
  // panel's shadow and the clear margin round it.
  const inside = (r, x, y) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  const rim = (bytes) =>
    bytes.filter((_, i) => {
      const pixel = Math.floor(i / 3);
      const x = pixel % window.width;
      const y = Math.floor(pixel / window.width);
      return !inside(panel, x, y) && !inside(stage, x, y);
    });
  const before = rim(await desktop.pixels(window));

  for (let round = 0; round < 2; round++)
    for (let y = panel.y + 10; y < panel.y + panel.height - 10; y += 12) {
      await pointer.moveTo(desktop.env, window.x + panel.x + panel.width / 2, window.y + y);
      await sleep(25);
    }
  const lists = await app.run("return document.querySelectorAll('.setting-select:not(:disabled)').length");
  for (let i = 0; i < lists; i++) {
    const at = await app.run(
      `const button = document.querySelectorAll('.setting-select:not(:disabled)')[arguments[0]];
       button.scrollIntoView({ block: 'nearest' });
       const r = button.getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      [i],
    );
    await pointer.click(desktop.env, { x: window.x + at.x, y: window.y + at.y });
    await waitFor('the list open', () => app.run("return document.querySelector('.setting-select-menu') !== null"));
    await sleep(150);
    // A click on the panel's heading closes it.
    await pointer.click(desktop.env, { x: window.x + panel.x + 60, y: window.y + panel.y + 20 });
    await waitFor('the list closed', () => app.run("return document.querySelector('.setting-select-menu') === null"));
  }
  await pointer.moveTo(desktop.env, window.x + window.width + 100, window.y);
  await sleep(500);

  const after = rim(await desktop.pixels(await settledGeometry(desktop.env, app.windowId)));
  let changed = 0;
  for (let i = 0; i < before.length; i += 3)
    if (Math.max(...[0, 1, 2].map((c) => Math.abs(before[i + c] - after[i + c]))) > 2) changed += 1;
  assert.ok(lists > 0, 'the panel has choice lists');
  assert.equal(changed, 0, `${changed} pixels of the panel's shadow and margin changed`);
});
