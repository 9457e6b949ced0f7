// When the page's web process ends: the page comes back, a pack that keeps ending it while it arrives
// is left out with the reason shown, ends that are not the pack's blame nothing, and a page that cannot
// start at all ends the program instead of a loop.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  LAST_PACK_PATH_KEY,
  geometry,
  launchStillPet,
  makeHome,
  removeHome,
  requiredEnv,
  sleep,
  startDesktop,
  waitFor,
} from './lib/index.mjs';

let desktop;
let app;
let home;
const pack = requiredEnv('PELU_SAMPLE_PACK');
// How long after a pack's answer the host counts the page as decoding its sheets, and a little more.
const PAST_DECODING_MS = 11000;

before(async () => {
  desktop = await startDesktop();
  home = makeHome();
  app = await launchStillPet({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home, pack });
});

after(async () => {
  if (app && !app.exited()) app.kill();
  await desktop?.stop();
  if (home) removeHome(home);
});

// Ends the page's web process as the kernel would end it, and waits for the program to start another.
async function killWebProcess() {
  const [web] = app.webProcesses();
  assert.ok(web, 'no web process');
  process.kill(web, 'SIGKILL');
  await waitFor('another web process', () => app.webProcesses().some((p) => p !== web) || app.exited());
}

const SHOWS_PACK = "return document.querySelector('.stage')?.getAttribute('aria-label') === 'Pelu 小綠 桌面夥伴'";
const SHOWS_PANEL = "return document.querySelector('.panel') !== null";

test('after its web process is killed the page loads again and shows the stored pack', async () => {
  const before = await geometry(desktop.env, app.windowId);
  await killWebProcess();
  await app.reattach({ ready: SHOWS_PACK });
  assert.equal(await app.run(SHOWS_PANEL), false);
  assert.deepEqual(await app.invoke('window.label'), { ok: true, value: 'pet' });
  assert.deepEqual(await geometry(desktop.env, app.windowId), before);
});

test('killed again while it takes in the stored pack, it starts without the pack and says why', async () => {
  await killWebProcess();
  await app.reattach({ ready: SHOWS_PANEL });
  const error = await app.run("return document.querySelector('.error-message')?.textContent ?? null");
  assert.equal(error, `角色包「Pelu 小綠」載入後畫面兩度意外停止，這次啟動先不載入它。檔案：${pack}`);
  assert.equal(await app.run(SHOWS_PACK), false);
  // The pack stays stored: the next start tries it again.
  assert.equal(await app.run('return localStorage.getItem(arguments[0])', [LAST_PACK_PATH_KEY]), pack);
});

test('killed soon once more, the program gives up with the failed-start status', async () => {
  await killWebProcess();
  assert.equal(await app.exitStatus(), 101);
  app.session.abandon();
});

test('killed twice, each time well after its pack came, the page comes back with the pack and no notice', async () => {
  removeHome(home);
  home = makeHome();
  app = await launchStillPet({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home, pack });
  for (let kill = 1; kill <= 2; kill++) {
    await sleep(PAST_DECODING_MS);
    await killWebProcess();
    await app.reattach({ ready: SHOWS_PACK });
    assert.equal(await app.run("return document.querySelector('.error-message')"), null, `after kill ${kill}`);
    assert.equal(await app.run(SHOWS_PANEL), false);
  }
  assert.equal(await app.closeWindow(), 0);
});
