// Native dragging: window.start_dragging under a real pointer, pressed and moved through XTEST.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { center, geometry, pointer, settledGeometry, sleep, startStillPetDesktop } from './lib/index.mjs';

let desktop;
let app;
let stop;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop());
});

after(() => stop?.());

// In-page: asks for a drag at `startOn` ("move": the first move of more than 5 px with the button
// held, as a page does; "up": after the release, as a late request after a quick click arrives).
// Capturing at the window keeps the player page's own handlers out of it. Replies land in __dragReplies.
const DRAG_ON = `
  const startOn = arguments[0];
  window.__dragReplies = [];
  for (const [type, handler] of window.__dragHandlers ?? []) window.removeEventListener(type, handler, true);
  let origin = null;
  const ask = () => window.webkit.messageHandlers.pelu.postMessage({ cmd: 'window.start_dragging', args: {} })
    .then((value) => __dragReplies.push({ ok: true, value }), (e) => __dragReplies.push({ ok: false, error: e.message ?? String(e) }));
  const handlers = [
    ['pointerdown', (e) => { e.stopPropagation(); if (e.button === 0) origin = { x: e.clientX, y: e.clientY }; }],
    ['pointermove', (e) => {
      e.stopPropagation();
      if (startOn !== 'move' || !origin) return;
      if (Math.abs(e.clientX - origin.x) > 5 || Math.abs(e.clientY - origin.y) > 5) { origin = null; ask(); }
    }],
    ['pointerup', (e) => { e.stopPropagation(); origin = null; if (startOn === 'up') ask(); }],
    ['click', (e) => e.stopPropagation()],
  ];
  for (const [type, handler] of handlers) window.addEventListener(type, handler, true);
  window.__dragHandlers = handlers;`;

const dragReplies = () => app.run('return window.__dragReplies');

test("a drag moves the window by the pointer's delta", async () => {
  await app.run(DRAG_ON, ['move']);
  const start = await settledGeometry(desktop.env, app.windowId);
  const press = center(start);
  await pointer.drag(desktop.env, press, { dx: 150, dy: 90 });
  const end = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual(await dragReplies(), [{ ok: true, value: null }]);
  assert.deepEqual({ dx: end.x - start.x, dy: end.y - start.y }, { dx: 150, dy: 90 });
  assert.deepEqual(await pointer.location(desktop.env), { x: press.x + 150, y: press.y + 90 });
});

test('a quick click moves nothing, even when the page asks for a drag after the release', async (t) => {
  for (const startOn of ['move', 'up']) {
    await t.test(`drag asked on ${startOn}`, async () => {
      await app.run(DRAG_ON, [startOn]);
      const start = await settledGeometry(desktop.env, app.windowId);
      const at = center(start);
      await pointer.click(desktop.env, at);
      await sleep(300);
      // A move begun after the release would glue the window to the pointer from here on.
      await pointer.moveTo(desktop.env, at.x + 100, at.y + 60);
      await sleep(300);
      assert.deepEqual(await geometry(desktop.env, app.windowId), start);
      const replies = await dragReplies();
      assert.equal(replies.length, startOn === 'up' ? 1 : 0);
      if (startOn === 'up') assert.equal(replies[0].ok, false, 'a drag after the release was accepted');
      await pointer.moveTo(desktop.env, at.x, at.y);
    });
  }
});
