// Input the web view must leave to the page: no menu of its own, no zoom by keys or wheel; and the
// keyboard focus in the page from the start.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  center,
  geometry,
  keyboard,
  LAST_PACK_PATH_KEY,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  seedLocalStorage,
  settledGeometry,
  sleep,
  startStillPetDesktop,
  TITLE,
  viewableTopLevels,
  waitFor,
  waitForWindow,
} from './lib/index.mjs';

let desktop;
let app;
let stop;

const active = () => Number(execFileSync('xdotool', ['getactivewindow'], { env: desktop.env, encoding: 'utf8' }));

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop());
  await waitFor('the pet window to have the focus', () => active() === app.windowId);
});

after(() => stop?.());

// In-page: notes the events of `types` that reach the page, kept from the player's own handlers,
// and lets their default happen, so only the shell can stand between them and the web view.
const NOTE = `
  window.__noted = [];
  for (const type of arguments[0].filter((t) => !(window.__noting ??= new Set()).has(t))) {
    __noting.add(type);
    window.addEventListener(type, (e) => {
      e.stopPropagation();
      __noted.push({ type, key: e.key, ctrl: e.ctrlKey });
    }, true);
  }`;

test('a right click shows no menu of the web view', async () => {
  await app.run(NOTE, [['contextmenu']]);
  const before = await viewableTopLevels(desktop.env);
  await pointer.click(desktop.env, center(await geometry(desktop.env, app.windowId)), 3);
  await sleep(500);
  assert.deepEqual(
    (await app.run('return __noted')).map((e) => e.type),
    ['contextmenu'],
  );
  assert.deepEqual(await viewableTopLevels(desktop.env), before);
});

test('zoom keys and Ctrl+wheel reach the page and leave the zoom alone', async (t) => {
  const { x, y } = center(await geometry(desktop.env, app.windowId));
  await pointer.moveTo(desktop.env, x, y);
  const width = await app.run('return innerWidth');
  const gestures = [
    ['Ctrl +', () => keyboard.press(desktop.env, 'ctrl+plus'), { type: 'keydown', key: '+' }],
    ['Ctrl =', () => keyboard.press(desktop.env, 'ctrl+equal'), { type: 'keydown', key: '=' }],
    ['Ctrl -', () => keyboard.press(desktop.env, 'ctrl+minus'), { type: 'keydown', key: '-' }],
    ['Ctrl 0', () => keyboard.press(desktop.env, 'ctrl+0'), { type: 'keydown', key: '0' }],
    ['Ctrl keypad +', () => keyboard.press(desktop.env, 'ctrl+KP_Add'), { type: 'keydown', key: '+' }],
    ['Ctrl wheel up', () => pointer.wheelWith(desktop.env, 'ctrl', 4), { type: 'wheel' }],
    ['Ctrl wheel down', () => pointer.wheelWith(desktop.env, 'ctrl', 5), { type: 'wheel' }],
  ];
  for (const [name, gesture, expected] of gestures) {
    await t.test(name, async () => {
      await app.run(NOTE, [['keydown', 'wheel']]);
      await gesture();
      await sleep(200);
      const noted = (await app.run('return __noted')).filter((e) => e.ctrl && e.key !== 'Control');
      assert.ok(
        noted.some((e) => e.type === expected.type && (expected.key === undefined || e.key === expected.key)),
        `the page saw ${JSON.stringify(noted)}`,
      );
      assert.equal(await app.run('return innerWidth'), width);
    });
  }
});

// The program users run: a start, with no click, takes the keyboard. Tab goes to the first control of
// the open panel, its collapse button, and Return presses it.
test("the page has the keyboard focus from the start: Tab and Return reach the panel's first control", async (t) => {
  // One program per desktop: a start beside the still pet would only call it forward.
  assert.equal(await app.closeWindow(), 0);
  const starts = [
    { name: 'a first start', items: null },
    {
      name: 'a start whose stored pack has moved',
      items: (home) => ({ [LAST_PACK_PATH_KEY]: join(home, 'moved.pelupack.zip') }),
    },
  ];
  for (const { name, items } of starts) {
    await t.test(name, async () => {
      const home = makeHome();
      let program;
      try {
        if (items)
          await seedLocalStorage({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home, items: items(home) });
        const env = { ...desktop.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') };
        program = spawn(requiredEnv('PELU_APP'), [], { env, stdio: 'ignore' });
        const id = await waitForWindow(desktop.env, { name: `^${TITLE}$`, pid: program.pid });
        await waitFor('the open panel', async () => (await settledGeometry(desktop.env, id)).height === 460);
        assert.equal(active(), id);
        await keyboard.press(desktop.env, 'Tab');
        await keyboard.press(desktop.env, 'Return');
        await waitFor('the panel to collapse', async () => (await settledGeometry(desktop.env, id)).height === 224);
      } finally {
        program?.kill();
        removeHome(home);
      }
    });
  }
});
