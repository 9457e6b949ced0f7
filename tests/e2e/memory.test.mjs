// A page that takes memory while its pack shows must end the web process, not the machine, and the
// program must come back without that pack, saying why.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  LAST_PACK_PATH_KEY,
  SETTINGS_KEY,
  STILL_SETTINGS,
  launchApp,
  makeHome,
  removeHome,
  requiredEnv,
  seedLocalStorage,
  startDesktop,
  takeMemoryTwiceWithPackShown,
  writePack,
} from './lib/index.mjs';

// Well past the program's limit, and far from what the machine can give.
const GUARD_BYTES = 3 * 1024 ** 3;

let desktop;
let home;
let app;
let guard;
let guardTripped = false;

const residentBytes = (pid) => {
  try {
    return Number(readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1]) * 4096;
  } catch {
    return 0;
  }
};

before(async () => {
  desktop = await startDesktop();
  home = makeHome();
});

after(async () => {
  clearInterval(guard);
  if (app && !app.exited()) await app.closeWindow().catch(() => app.kill());
  await desktop?.stop();
  if (home) removeHome(home);
});

test('a pack whose page takes too much memory twice is left out at the next load, with the reason', async () => {
  const pack = writePack(join(home, 'flood.pelupack.zip'), { packageName: 'flood', displayName: '洪水' });
  const binary = requiredEnv('PELU_APP_AUTOMATION');
  await seedLocalStorage({
    desktop,
    binary,
    home,
    items: { [SETTINGS_KEY]: JSON.stringify(STILL_SETTINGS), [LAST_PACK_PATH_KEY]: pack },
  });
  // Its pages come and go; each is reached by a session of its own.
  app = await launchApp({ desktop, binary, home, page: null });
  // Should the program's own limit fail, this keeps the machine alive and the test honest.
  guard = setInterval(() => {
    for (const pid of app.webProcesses()) {
      if (residentBytes(pid) > GUARD_BYTES) {
        guardTripped = true;
        process.kill(pid, 'SIGKILL');
      }
    }
  }, 100);
  await takeMemoryTwiceWithPackShown(app);
  assert.equal(guardTripped, false, 'the web process grew past 3 GiB');
  assert.equal(
    await app.run("return document.querySelector('.error-message').textContent"),
    `角色包「洪水」用掉的記憶體超過上限，畫面兩度停止，這次啟動先不載入它。檔案：${pack}`,
  );
  assert.equal(await app.run("return document.querySelector('.panel') !== null"), true);
  assert.equal(await app.run('return localStorage.getItem(arguments[0])', [LAST_PACK_PATH_KEY]), pack);
});
