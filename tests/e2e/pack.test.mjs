// load_pack_from_path and pack.open as the page sees them, against the checker's view of the same files.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';
import {
  launchApp,
  makeHome,
  removeHome,
  requiredEnv,
  startDesktop,
  writeMaximumPack,
  writePack,
} from './lib/index.mjs';

let desktop;
let app;
let home;

before(async () => {
  desktop = await startDesktop();
  home = makeHome();
  app = await launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
});

after(async () => {
  await app?.closeWindow();
  await desktop?.stop();
  if (home) removeHome(home);
});

function check(path) {
  const result = spawnSync(requiredEnv('PELUPACK_CHECK'), ['--json', path], {
    encoding: 'utf8',
    maxBuffer: 512 * 1024 * 1024,
  });
  return result.status === 0
    ? { ok: true, value: JSON.parse(result.stdout) }
    : { ok: false, error: result.stderr.trim() };
}

// Key order is no part of the reply: the objects compare as values.
test('the sample pack arrives exactly as the checker prints it', async () => {
  const sample = requiredEnv('PELU_SAMPLE_PACK');
  const expected = check(sample);
  assert.equal(expected.ok, true, expected.error);
  const reply = await app.invoke('load_pack_from_path', { path: sample, ignored: true });
  assert.equal(reply.ok, true, reply.error);
  assert.ok(isDeepStrictEqual(reply.value, expected.value), "the reply differs from the checker's JSON");
});

test("a broken pack is rejected with exactly the checker's message", async (t) => {
  const notZip = join(home, 'notes.pelupack.zip');
  writeFileSync(notZip, 'this is a text file, not an archive\n');
  const cases = [
    ['a text file', notZip],
    ['a missing file', join(home, 'missing.pelupack.zip')],
    ['a folder', home],
    ['an empty path', ''],
  ];
  for (const [name, path] of cases) {
    await t.test(name, async () => {
      const expected = check(path);
      assert.equal(expected.ok, false);
      assert.notEqual(expected.error, '');
      assert.deepEqual(await app.invoke('load_pack_from_path', { path }), expected);
    });
  }
});

test('a path that is not a string is rejected with a text naming path and the command', async (t) => {
  for (const [name, args] of [
    ['a number', { path: 42 }],
    ['null', { path: null }],
    ['an object', { path: {} }],
    ['missing', {}],
  ]) {
    await t.test(name, async () => {
      const reply = await app.invoke('load_pack_from_path', args);
      assert.equal(reply.ok, false);
      assert.match(reply.error, /\bpath\b/);
      assert.match(reply.error, /load_pack_from_path/);
    });
  }
});

test('a path is passed on whole: one with a NUL byte names no file, though its part before the NUL does', async () => {
  const sample = requiredEnv('PELU_SAMPLE_PACK');
  const reply = await app.invoke('load_pack_from_path', { path: `${sample}\0.txt` });
  assert.deepEqual({ ok: reply.ok, error: reply.error }, { ok: false, error: '找不到 PeluPack 檔案，請重新匯入。' });
});

// In-page: a load of `path` and, while it runs, a window request; each settles into the order list.
const LOAD_WITH_LABEL = `
  const [path, done] = arguments;
  const order = [];
  const post = (cmd, args) => window.webkit.messageHandlers.pelu.postMessage({ cmd, args });
  const load = post('load_pack_from_path', { path }).then(
    (pack) => order.push('load ' + pack.package_name), (e) => order.push('load failed: ' + e.message));
  const small = post('load_pack_from_path', { path: arguments[2] }).then(
    (pack) => order.push('load ' + pack.package_name), (e) => order.push('load failed: ' + e.message));
  const label = post('window.label', {}).then((value) => order.push('label ' + value));
  Promise.all([load, small, label]).then(() => done(order));`;

test('a window request during a maximum load is answered first; loads answer in the order asked', async () => {
  const maximum = writeMaximumPack(join(home, 'maximum.pelupack.zip'));
  const small = writePack(join(home, 'small.pelupack.zip'), { packageName: 'small' });
  const order = await app.runAsync(LOAD_WITH_LABEL.replace('arguments[2]', JSON.stringify(small)), [maximum]);
  assert.deepEqual(order, ['label pet', 'load maximum', 'load small']);
  rmSync(maximum);
});

// In-page: each [url, base64] pair drawn through an image element; the pixels of the served URL and of
// the checker's base64 text compared, and a URL no pack was handed out under tried as well.
const DRAW_SERVED = `
  const [pairs, unknown, done] = arguments;
  const pixels = (src) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      resolve(context.getImageData(0, 0, canvas.width, canvas.height).data);
    };
    image.onerror = () => resolve(null);
    image.src = src;
  });
  const same = (a, b) => a !== null && b !== null && a.length === b.length && a.every((value, i) => value === b[i]);
  Promise.all(pairs.map(async ([url, base64]) => same(await pixels(url), await pixels('data:image/png;base64,' + base64))))
    .then(async (matches) => done({ matches, unknown: await pixels(unknown) }));`;

test('pack.open answers the same record with every sheet a pelu://app/sheets/ URL that serves its image', async () => {
  const sample = requiredEnv('PELU_SAMPLE_PACK');
  const expected = check(sample);
  assert.equal(expected.ok, true, expected.error);
  const reply = await app.invoke('pack.open', { path: sample });
  assert.equal(reply.ok, true, reply.error);
  const sheetsOf = (pack) =>
    [pack.idle, pack.sleeping, pack.walking, pack.dragging, ...pack.custom_actions.map((a) => a.sprite)].filter(
      (sheet) => sheet !== null,
    );
  const urls = sheetsOf(reply.value);
  const texts = sheetsOf(expected.value);
  assert.equal(urls.length, texts.length);
  for (const url of urls) assert.match(url, /^pelu:\/\/app\/sheets\/[1-9][0-9]*\/(0|[1-9][0-9]*)\.png$/);
  const withTexts = structuredClone(reply.value);
  for (const state of ['idle', 'sleeping', 'walking', 'dragging']) withTexts[state] = expected.value[state];
  withTexts.custom_actions.forEach((action, i) => {
    action.sprite = expected.value.custom_actions[i].sprite;
  });
  assert.ok(
    isDeepStrictEqual(withTexts, expected.value),
    "beside its sheets the reply differs from the checker's JSON",
  );

  const unknown = urls[0].replace(/sheets\/[0-9]+\//, 'sheets/999999/');
  const drawn = await app.runAsync(DRAW_SERVED, [urls.map((url, i) => [url, texts[i]]), unknown]);
  assert.deepEqual(drawn, { matches: urls.map(() => true), unknown: null });

  const refused = await app.invoke('pack.open', {});
  assert.deepEqual(refused, { ok: false, error: '命令 pack.open 的參數 path 無效：需要字串' });
});
