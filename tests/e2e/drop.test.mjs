// Files dragged from a file manager (a stand-in window of the test's own) and dropped on the pet, through
// the X drag-and-drop protocol with the real pointer: a pack is imported, an animated GIF made into one
// by pelupack-make first; anything else opens nothing.
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import {
  center,
  distinctFramesSheet,
  geometry,
  LAST_PACK_PATH_KEY,
  launchStillPet,
  makeHome,
  openDragSource,
  pointer,
  removeHome,
  requiredEnv,
  sleep,
  startDesktop,
  waitFor,
  writePack,
} from './lib/index.mjs';

let desktop;
let app;
let home;
let artifacts;

before(async () => {
  artifacts = requiredEnv('PELU_E2E_ARTIFACTS');
  mkdirSync(artifacts, { recursive: true });
  desktop = await startDesktop({ compositor: true });
  home = makeHome();
  app = await launchStillPet({
    desktop,
    binary: requiredEnv('PELU_APP_AUTOMATION'),
    home,
    pack: requiredEnv('PELU_SAMPLE_PACK'),
  });
});

after(async () => {
  await app?.closeWindow();
  await desktop?.stop();
  if (home) removeHome(home);
});

const stageLabel = () => app.run("return document.querySelector('.stage').getAttribute('aria-label')");

// Press on the source, move as a hand does across to the pet, linger there for the protocol's
// position and status messages, release; then the source says how the drag ended.
async function dragOntoPet(source) {
  const from = { x: 180, y: 160 };
  const to = center(await geometry(desktop.env, app.windowId));
  const seen = source.events.length;
  await pointer.moveTo(desktop.env, from.x, from.y);
  await pointer.down(desktop.env);
  await sleep(100);
  const steps = 30;
  for (let i = 1; i <= steps; i++) {
    await pointer.moveTo(
      desktop.env,
      from.x + Math.round(((to.x - from.x) * i) / steps),
      from.y + Math.round(((to.y - from.y) * i) / steps),
    );
    await sleep(25);
  }
  for (const dx of [3, -3, 0]) {
    await pointer.moveTo(desktop.env, to.x + dx, to.y);
    await sleep(100);
  }
  await pointer.up(desktop.env);
  return source.waitForEvent((e) => e.event === 'ended', { from: seen });
}

async function dragFrom(offer) {
  const source = await openDragSource(desktop, { x: 100, y: 100, ...offer });
  try {
    return await dragOntoPet(source);
  } finally {
    source.close();
  }
}

test('a pack dropped on the pet is imported, and stays where the file manager had it', async () => {
  // Quotes, a backslash, a line break and a '#': each must arrive as it is, in the URI and in the event.
  const pack = join(home, '拖放 "pet" \\ #1\n.pelupack.zip');
  // A character over the window's middle, where the later drops land: the window takes them only there.
  writePack(pack, { displayName: '拖放角色', idle: distinctFramesSheet() });
  const ended = await dragFrom({ uris: [pathToFileURL(pack).href] });
  assert.deepEqual(ended, { event: 'ended', succeeded: true, action: 'copy' });
  await waitFor('the dropped pack to show', async () => (await stageLabel()) === '拖放角色 桌面夥伴');
  assert.equal(await app.run(`return localStorage.getItem('${LAST_PACK_PATH_KEY}')`), pack);
  assert.ok(existsSync(pack), 'a copy, not a move: the file is still there');
  assert.equal(await app.session.url(), 'pelu://app/index.html');
});

test('any other drop is refused and opens nothing', async (t) => {
  const before = await stageLabel();
  const stored = await app.run(`return localStorage.getItem('${LAST_PACK_PATH_KEY}')`);
  const cases = [
    ['text', { text: 'https://example.com/cat.pelupack.zip' }],
    ['a link to a web page', { uris: ['https://example.com/cat.pelupack.zip'] }],
    ['a file of another machine', { uris: ['file://elsewhere.example/tmp/cat.pelupack.zip'] }],
  ];
  for (const [name, offer] of cases) {
    await t.test(name, async () => {
      const ended = await dragFrom(offer);
      assert.equal(ended.succeeded, false);
      await sleep(300);
      assert.equal(await app.session.url(), 'pelu://app/index.html');
      assert.equal(await stageLabel(), before);
      assert.equal(await app.run(`return localStorage.getItem('${LAST_PACK_PATH_KEY}')`), stored);
      assert.equal(await app.run("return document.querySelector('.panel')"), null);
    });
  }
});

// A round orange face that blinks: two frames, drawn by ImageMagick.
async function writeBlinkingGif(path) {
  const face = ['-fill', '#e8a23c', '-draw', 'circle 60,64 60,24', '-fill', '#2b2118'];
  await promisify(execFile)('convert', [
    '-size',
    '120x120',
    'xc:none',
    ...face,
    '-draw',
    'circle 46,58 46,52',
    '-draw',
    'circle 74,58 74,52',
    '(',
    '-size',
    '120x120',
    'xc:none',
    ...face,
    '-draw',
    'rectangle 40,57 52,59',
    '-draw',
    'rectangle 68,57 80,59',
    ')',
    '-set',
    'delay',
    '40',
    '-dispose',
    'background',
    '-loop',
    '0',
    path,
  ]);
}

test('an animated GIF dropped on the pet is made into a pack in the profile and becomes the pet', async () => {
  const gif = join(home, 'blink.gif');
  await writeBlinkingGif(gif);
  const ended = await dragFrom({ uris: [pathToFileURL(gif).href] });
  assert.equal(ended.succeeded, true);
  const made = join(home, '.local/share/com.pelu.PetPlayer/packs/blink.pelupack.zip');
  await waitFor('the made pack to show', async () =>
    app.run(`return localStorage.getItem('${LAST_PACK_PATH_KEY}') === arguments[0]`, [made]),
  );
  const checked = spawnSync(requiredEnv('PELUPACK_CHECK'), ['--deep', made], { encoding: 'utf8' });
  assert.equal(checked.stdout.trim(), `${made}: OK`);
  assert.equal(await app.run("return document.querySelector('.panel')"), null);
  await sleep(500);
  await desktop.screenshot(join(artifacts, 'dropped-gif-pet.png'));

  // The same name again: a second pack beside the first, which stays.
  const again = await dragFrom({ uris: [pathToFileURL(gif).href] });
  assert.equal(again.succeeded, true);
  await waitFor('the second made pack to show', async () =>
    app.run(`return localStorage.getItem('${LAST_PACK_PATH_KEY}') === arguments[0]`, [
      made.replace('blink.', 'blink-2.'),
    ]),
  );
  assert.ok(existsSync(made));
});

test("a GIF the maker cannot read shows the maker's message in the panel, and the pet stays", async () => {
  const broken = join(home, 'broken.gif');
  writeFileSync(broken, 'GIF89a, and then nothing of a picture');
  const before = await stageLabel();
  await dragFrom({ uris: [pathToFileURL(broken).href] });
  await waitFor('the message', () => app.run("return document.querySelector('.error-message') !== null"));
  const message = await app.run("return document.querySelector('.error-message').textContent");
  assert.match(message, /^無法把「broken\.gif」做成角色包：\S/);
  assert.equal(await stageLabel(), before);
  await sleep(300);
  await desktop.screenshot(join(artifacts, 'dropped-broken-gif.png'));
});
