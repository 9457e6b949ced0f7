// The open-file dialog as a user answers it: a path typed into it and Return, or Escape; one dialog
// at a time per window; at a first import, the folder of the characters that come with the program.
import assert from 'node:assert/strict';
import { mkdirSync, realpathSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  answerFileDialog,
  findWindows,
  keyboard,
  launchApp,
  makeHome,
  removeHome,
  requiredEnv,
  sleep,
  startDesktop,
  waitFor,
  waitForWindow,
} from './lib/index.mjs';

const FILTERS = [{ name: 'PeluPack 角色包', extensions: ['zip'] }];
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

// Both requests at once, settled together: the page's bridge calls as WebDriver can carry them.
const OPEN_TWO = `
  const [first, second, filters, done] = arguments;
  const open = (title) => window.webkit.messageHandlers.pelu.postMessage({ cmd: 'dialog.open', args: { title, multiple: false, filters } })
    .then((value) => ({ ok: true, value }), (e) => ({ ok: false, error: String(e) }));
  Promise.all([open(first), open(second)]).then(done);`;

test('a typed path and Return answer the first request with that path, then Escape answers the next one with null', async () => {
  const path = requiredEnv('PELU_SAMPLE_PACK');
  const answers = app.runAsync(OPEN_TWO, ['匯入 PeluPack', '第二個對話框', FILTERS]);
  const first = await waitForWindow(desktop.env, { name: '^匯入 PeluPack$' });
  assert.deepEqual(
    await findWindows(desktop.env, { name: '^第二個對話框$' }),
    [],
    'the second dialog waits for the first',
  );
  await answerFileDialog(desktop.env, first, path);
  await waitForWindow(desktop.env, { name: '^第二個對話框$' });
  assert.ok(!(await findWindows(desktop.env, { name: '^匯入 PeluPack$' })).includes(first), 'the first dialog is gone');
  await sleep(700);
  await keyboard.press(desktop.env, 'Escape');
  assert.deepEqual(await answers, [
    { ok: true, value: path },
    { ok: true, value: null },
  ]);
  assert.deepEqual(await findWindows(desktop.env, { name: '^第二個對話框$' }), []);
});

// Run from the build tree, the characters are the repository's samples/; the import button opens the
// dialog there, where a character's bare file name is enough.
test('a first import opens the dialog among the characters that come with the program', async () => {
  const sample = requiredEnv('PELU_SAMPLE_PACK');
  const samples = realpathSync(dirname(sample));
  assert.deepEqual(await app.invoke('app.packs_folder'), { ok: true, value: samples });
  await app.run("document.querySelector('.empty-state .primary-button').click()");
  const dialog = await waitForWindow(desktop.env, { name: '^匯入 PeluPack$' });
  await sleep(700);
  const artifacts = requiredEnv('PELU_E2E_ARTIFACTS');
  mkdirSync(artifacts, { recursive: true });
  await desktop.screenshot(join(artifacts, 'dialog-first-import.png'));
  await answerFileDialog(desktop.env, dialog, basename(sample));
  await waitFor('the chosen character to load', () =>
    app.run("return document.querySelector('.panel') === null && !!document.querySelector('.sprite-idle')"),
  );
  assert.equal(
    await app.run("return localStorage.getItem('pelu-pet-player.last-pack-path')"),
    join(samples, basename(sample)),
  );
});
