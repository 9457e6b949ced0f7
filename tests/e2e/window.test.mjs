// The pet window as the window manager sees it, and the page's permission table.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import {
  findWindows,
  geometry,
  netWmState,
  property,
  requiredEnv,
  SCREEN,
  settledGeometry,
  sleep,
  startStillPetDesktop,
  TITLE,
} from './lib/index.mjs';
import { parseContract } from '../../tools/bridge-contract/bridge-contract.mjs';

const COMPACT = 224;
let desktop;
let app;
let stop;

before(async () => {
  ({ desktop, app, stop } = await startStillPetDesktop({ compositor: true }));
});

after(() => stop?.());

// Everything a refused request must leave as it was.
async function windowFacts() {
  return {
    geometry: await geometry(desktop.env, app.windowId),
    state: (await netWmState(desktop.env, app.windowId)).sort(),
    motif: await property(desktop.env, app.windowId, '_MOTIF_WM_HINTS'),
    windows: await findWindows(desktop.env, { name: '.*', pid: app.pid }),
  };
}

// The failure text with the operation's name taken out: one form for every refusal.
const textForm = (text, cmd) => text.replaceAll(cmd, '<cmd>');

test('the window is undecorated, above others and out of taskbar and pager', async () => {
  // flags, functions, decorations, ...: flag 0x2 says the decorations field counts, and it is 0.
  const motif = (await property(desktop.env, app.windowId, '_MOTIF_WM_HINTS'))?.split(/,\s*/).map(Number);
  assert.ok(motif && motif[0] & 2 && motif[2] === 0, `_MOTIF_WM_HINTS ${motif}`);
  const state = await netWmState(desktop.env, app.windowId);
  for (const hint of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER']) {
    assert.ok(state.includes(hint), `${hint} missing from ${state}`);
  }
  assert.equal(await property(desktop.env, app.windowId, '_NET_WM_NAME'), `"${TITLE}"`);
});

test('the window is 224 x 224 and centred on the screen', async () => {
  assert.deepEqual(await settledGeometry(desktop.env, app.windowId), {
    x: (SCREEN.width - COMPACT) / 2,
    y: (SCREEN.height - COMPACT) / 2,
    width: COMPACT,
    height: COMPACT,
  });
});

// The colour of one pixel of a PNG, as ImageMagick names it.
const pixel = (file, { x, y }) =>
  execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-format', '%[pixel:p{0,0}]', 'info:-'], {
    encoding: 'utf8',
  });

test('where the page draws nothing the desktop shows through (screenshot kept for a look)', async () => {
  const dir = requiredEnv('PELU_E2E_ARTIFACTS');
  mkdirSync(dir, { recursive: true });
  const shot = await desktop.screenshot(join(dir, 'pet-window.png'));
  const { x, y, width, height } = await geometry(desktop.env, app.windowId);
  const desktopColour = pixel(shot, { x: x - 20, y: y - 20 });
  for (const corner of [
    { x: x + 2, y: y + 2 },
    { x: x + width - 3, y: y + height - 3 },
  ]) {
    assert.equal(pixel(shot, corner), desktopColour, `window pixel at ${corner.x},${corner.y}`);
  }
  assert.notEqual(pixel(shot, { x: x + width / 2, y: y + height / 2 }), desktopColour, 'the pet is not drawn');
});

test('a translucent square that moves away leaves the desktop showing where it was', async () => {
  const shot = (name) => desktop.screenshot(join(requiredEnv('PELU_E2E_ARTIFACTS'), name));
  const { x, y } = await geometry(desktop.env, app.windowId);
  const before = pixel(await shot('translucent-before.png'), { x: x + 14, y: y + 14 });
  // Drawn a few times over in one place, then moved: each repaint must start from transparent.
  await app.runAsync(`
    const done = arguments[arguments.length - 1];
    const square = Object.assign(document.createElement('div'), { id: 'translucent-square' });
    square.style.cssText = 'position:fixed;left:2px;top:2px;width:24px;height:24px;background:rgb(255 0 0 / 50%)';
    document.body.append(square);
    let frames = 0;
    const step = () => {
      square.style.opacity = frames % 2 ? '1' : '0.99';
      if (++frames < 12) return setTimeout(step, 50);
      square.style.left = '198px';
      setTimeout(done, 500);
    };
    step();`);
  const after = await shot('translucent-after.png');
  await app.run("document.getElementById('translucent-square').remove()");
  assert.equal(pixel(after, { x: x + 14, y: y + 14 }), before, 'the old place of the square');
  assert.notEqual(pixel(after, { x: x + 210, y: y + 14 }), before, 'the square is not drawn at its new place');
});

test('window.set_size resizes the X window, growing and shrinking', async (t) => {
  for (const size of [
    { width: 300, height: 260 },
    { width: 160, height: 120 },
    { width: 260, height: 650 },
    { width: COMPACT, height: COMPACT },
  ]) {
    await t.test(`${size.width} x ${size.height}`, async () => {
      assert.deepEqual(await app.invoke('window.set_size', size), { ok: true, value: null });
      const { width, height } = await settledGeometry(desktop.env, app.windowId);
      assert.deepEqual({ width, height }, size);
      assert.deepEqual(await app.invoke('window.inner_size'), { ok: true, value: size });
    });
  }
});

// In-page: records every host event, still passing it on to the page's own receiver.
const RECORD_EVENTS = `
  window.__events = [];
  const pageReceiver = window.__peluShellEvent;
  window.__peluShellEvent = (name, payload) => { __events.push({ name, payload }); pageReceiver?.(name, payload); };`;

test('window.set_position moves the X window and a moved subscriber hears of it until it unlistens', async () => {
  await app.run(RECORD_EVENTS);
  const { ok, value: id } = await app.invoke('window.listen', { event: 'moved' });
  assert.ok(ok && typeof id === 'number', `listen replied ${id}`);
  assert.deepEqual(await app.invoke('window.set_position', { x: 100, y: 80 }), { ok: true, value: null });
  const { x, y } = await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual({ x, y }, { x: 100, y: 80 });
  assert.deepEqual(await app.invoke('window.outer_position'), { ok: true, value: { x: 100, y: 80 } });
  const events = await app.run('return __events');
  assert.ok(events.length > 0, 'no moved event');
  assert.deepEqual(events.at(-1), { name: 'moved', payload: { id, x: 100, y: 80 } });

  assert.deepEqual(await app.invoke('window.unlisten', { id }), { ok: true, value: null });
  await app.run('__events.length = 0');
  await app.invoke('window.set_position', { x: 120, y: 90 });
  await settledGeometry(desktop.env, app.windowId);
  assert.deepEqual(await app.run('return __events'), []);
});

const REFUSED = [
  ['window.set_always_on_top', { alwaysOnTop: false }],
  ['window.set_decorations', { decorations: true }],
  ['window.minimize', {}],
  ['window.set_fullscreen', { fullscreen: true }],
  ['dialog.message', { message: 'hello', title: 'hello' }],
  ['webview.create', { label: 'second', url: 'https://example.com/' }],
];

test('operations outside the permission table are refused and change nothing', async (t) => {
  const before = await windowFacts();
  const forms = new Set();
  for (const [cmd, args] of REFUSED) {
    await t.test(cmd, async () => {
      const reply = await app.invoke(cmd, args);
      assert.equal(reply.ok, false, `${cmd} was carried out`);
      assert.ok(reply.error.includes(cmd), `"${reply.error}" does not name ${cmd}`);
      forms.add(textForm(reply.error, cmd));
      await sleep(100);
      assert.deepEqual(await windowFacts(), before);
    });
  }
  assert.equal(forms.size, 1, `refusals differ in form: ${[...forms]}`);
});

test('a command name is matched whole: a NUL byte and what follows make it unknown', async (t) => {
  const unknownForm = textForm((await app.invoke('no.such.command', {})).error, 'no.such.command');
  const cases = [
    ['window.label\0', {}],
    ['load_pack_from_path\0.x', { path: requiredEnv('PELU_SAMPLE_PACK') }],
  ];
  for (const [cmd, args] of cases) {
    await t.test(JSON.stringify(cmd), async () => {
      const reply = await app.invoke(cmd, args);
      assert.equal(reply.ok, false, `${JSON.stringify(cmd)} was carried out`);
      // The failure text ends at the NUL on its way to the page.
      assert.equal(textForm(reply.error, cmd.split('\0')[0]), unknownForm);
    });
  }
});

test('unknown commands are refused, unlike operations the table leaves out', async (t) => {
  const refusedForm = textForm((await app.invoke(...REFUSED[0])).error, REFUSED[0][0]);
  for (const cmd of ['no.such.command', 'Load_pack_from_path', 'window.Set_size']) {
    await t.test(JSON.stringify(cmd), async () => {
      const reply = await app.invoke(cmd, {});
      assert.equal(reply.ok, false);
      assert.ok(reply.error.includes(cmd), `"${reply.error}" does not name ${cmd}`);
      assert.notEqual(textForm(reply.error, cmd), refusedForm);
    });
  }
});

test('sizes and positions past every monitor are clamped before they reach X', async () => {
  const cases = [
    [
      { width: 1e6, height: 1e6 },
      { width: SCREEN.width, height: SCREEN.height },
    ],
    [
      { width: 2 ** 31, height: 2 ** 31 },
      { width: SCREEN.width, height: SCREEN.height },
    ],
    [
      { width: 260, height: 650 },
      { width: 260, height: 650 },
    ],
  ];
  for (const [request, expected] of cases) {
    assert.deepEqual(await app.invoke('window.set_size', request), { ok: true, value: null });
    const { width, height } = await settledGeometry(desktop.env, app.windowId);
    assert.deepEqual({ width, height }, expected, JSON.stringify(request));
  }
  // The host keeps 48 px of each side on the screen; the window manager may pull the window in further.
  // (Cast unchecked, both would have put the window at 0, 0.)
  for (const request of [
    { x: 1e10, y: 1e10 },
    { x: -1e300, y: -1e300 },
  ]) {
    assert.deepEqual(await app.invoke('window.set_position', request), { ok: true, value: null });
    const { x, y, width, height } = await settledGeometry(desktop.env, app.windowId);
    const visible = request.x > 0 ? [SCREEN.width - x, SCREEN.height - y] : [x + width, y + height];
    assert.ok(
      visible.every((extent) => extent >= 48 && extent <= 148),
      `${JSON.stringify(request)}: ${x}, ${y}`,
    );
  }
  await app.invoke('window.set_size', { width: COMPACT, height: COMPACT });
  await app.invoke('window.set_position', { x: 100, y: 80 });
  await settledGeometry(desktop.env, app.windowId);
});

// In-page: a request whose command or argument holds an unpaired surrogate, made where the page
// makes it (WebDriver's JSON would not carry one).
const WITH_SURROGATE = `
  const [where, done] = arguments;
  const bad = String.fromCharCode(0xD800);
  const message = where === 'cmd'
    ? { cmd: 'window.set_size' + bad + 'junk', args: { width: 300, height: 300 } }
    : { cmd: 'window.set_size', args: { width: 300, height: 300, note: 'x' + bad } };
  window.webkit.messageHandlers.pelu.postMessage(message).then(
    (value) => done({ ok: true, value }), (e) => done({ ok: false, error: e.message }));`;

test('a request holding an unpaired surrogate is refused whole, never run cut short', async (t) => {
  const before = await settledGeometry(desktop.env, app.windowId);
  for (const [where, error] of [
    ['cmd', '未知的命令：window.set_size\uFFFDjunk'],
    ['args', '命令 window.set_size 的參數 note 無效：需要格式正確的 UTF-16 字串'],
  ]) {
    await t.test(where, async () => {
      assert.deepEqual(await app.runAsync(WITH_SURROGATE, [where]), { ok: false, error });
      assert.deepEqual(await settledGeometry(desktop.env, app.windowId), before);
    });
  }
});

test('dialog.open refuses titles and filter lists no dialog could show, and opens none', async (t) => {
  const before = await windowFacts();
  const filter = { name: 'PeluPack 角色包', extensions: ['zip'] };
  const titleError = '命令 dialog.open 的參數 title 無效：需要不超過 256 位元組的字串';
  const filtersError = '命令 dialog.open 的參數 filters 無效：需要含 name 與 extensions 的篩選清單';
  const tooLarge = '命令 dialog.open 的參數超過大小上限';
  const cases = [
    ['a title of 300 bytes', { title: 'x'.repeat(300), multiple: false, filters: [filter] }, titleError],
    ['17 filters', { title: '匯入', multiple: false, filters: Array(17).fill(filter) }, filtersError],
    [
      'a filter of 17 extensions',
      { title: '匯入', multiple: false, filters: [{ name: 'z', extensions: Array(17).fill('zip') }] },
      filtersError,
    ],
    ['100,000 filters', { title: '匯入', multiple: false, filters: Array(100000).fill(filter) }, tooLarge],
    ['a title of 1 MiB', { title: 'x'.repeat(1 << 20), multiple: false, filters: [filter] }, tooLarge],
  ];
  for (const [name, args, error] of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await app.invoke('dialog.open', args), { ok: false, error });
      assert.deepEqual(await windowFacts(), before);
    });
  }
});

// The one list of the bridge's names, read as the build reads it.
const CONTRACT = parseContract(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../docs/bridge.md'), 'utf8'),
);

test('app.capabilities names the newer rows of the bridge tables, and the host serves each', async (t) => {
  const reply = await app.invoke('app.capabilities', {});
  assert.equal(reply.ok, true, reply.error);
  const newer = (rows) => rows.filter((row) => row.contract === 'newer').map((row) => row.name);
  assert.deepEqual(reply.value, { operations: newer(CONTRACT.operations), events: newer(CONTRACT.events) });
  const unknownForm = textForm((await app.invoke('no.such.command', {})).error, 'no.such.command');
  for (const cmd of reply.value.operations) {
    await t.test(cmd, async () => {
      // Without arguments: those that take some refuse, the others answer (a hidden window is shown again below).
      const answer = await app.invoke(cmd, {});
      if (!answer.ok) assert.notEqual(textForm(answer.error, cmd), unknownForm, answer.error);
    });
  }
  assert.equal((await app.invoke('window.show', {})).ok, true);
  for (const event of CONTRACT.events.filter((row) => row.contract === 'newer' && row.listened)) {
    await t.test(`window.listen ${event.name}`, async () => {
      const id = await app.invoke('window.listen', { event: event.name });
      assert.equal(id.ok, true, id.error);
      assert.equal((await app.invoke('window.unlisten', { id: id.value })).ok, true);
    });
  }
});

// The fake host of the page's tests is held to the same table.
const FAILURES = JSON.parse(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../bridge/failures.json'), 'utf8'),
);

test("failures carry exactly the texts the page's fake host gives", async (t) => {
  for (const { name, cmd, args, error } of FAILURES) {
    await t.test(name, async () => {
      assert.deepEqual(await app.invoke(cmd, args), { ok: false, error });
    });
  }
});
