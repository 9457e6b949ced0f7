// Files dragged from a file manager (a stand-in window of the test's own) and dropped on the pet, through
// the X drag-and-drop protocol with the real pointer: a pack is imported; anything else opens nothing.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import {
  center,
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

before(async () => {
  desktop = await startDesktop();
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
  writePack(pack, { displayName: '拖放角色' });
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
