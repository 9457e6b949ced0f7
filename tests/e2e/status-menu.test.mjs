// The status-area icon of the real program: it registers with a status area on the session bus, and
// each item of its menu, chosen through com.canonical.dbusmenu as a panel does, has its effect.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import {
  SETTINGS_KEY,
  center,
  geometry,
  launchApp,
  launchStillPet,
  makeHome,
  openTestWindow,
  pointer,
  removeHome,
  requiredEnv,
  settledGeometry,
  sleep,
  startDesktop,
  startStatusArea,
  waitFor,
} from './lib/index.mjs';

const execFileP = promisify(execFile);
const ITEMS = [
  '隱藏角色',
  '設定…',
  '把角色叫回來',
  '新增角色…',
  '暫停活動',
  '滑鼠穿透（只能從這個選單關閉）',
  '全螢幕時隱藏',
  '登入時自動啟動',
  '結束程式',
];
const CHECK_ITEMS = ['暫停活動', '滑鼠穿透（只能從這個選單關閉）', '全螢幕時隱藏', '登入時自動啟動'];

let desktop;
let area;
let app;
const home = makeHome();
const binary = requiredEnv('PELU_APP_AUTOMATION');
const autostartFile = join(home, '.config', 'autostart', 'com.pelu.PetPlayer.desktop');

before(async () => {
  desktop = await startDesktop();
  area = await startStatusArea(desktop);
  app = await launchStillPet({ desktop, binary, home, pack: requiredEnv('PELU_SAMPLE_PACK') });
  // The still pet's settings were seeded by an earlier start, whose icon registered as well.
  await waitFor('the running pet to register its icon', () => area.registrations.length >= 2);
});

after(async () => {
  area?.stop();
  if (app && !app.exited()) await app.closeWindow();
  await desktop?.stop();
  removeHome(home);
});

async function mapState() {
  const { stdout } = await execFileP('xwininfo', ['-id', app.windowId], { env: desktop.env });
  return /Map State: (\w+)/.exec(stdout)[1];
}

const checked = async (label) => (await area.entry(label))['toggle-state'] === 1;
const storedSettings = async () => JSON.parse(await app.run(`return localStorage.getItem('${SETTINGS_KEY}')`));

test("the icon registers with the program's icon, and the menu holds its items in order", async () => {
  const item = await area.item();
  assert.equal(item.IconName, 'com.pelu.PetPlayer');
  assert.ok(existsSync(join(item.IconThemePath, 'hicolor/48x48/apps/com.pelu.PetPlayer.png')), item.IconThemePath);
  assert.equal(item.Title, 'Pelu Pet Player');
  const entries = await area.open();
  assert.deepEqual(
    entries.filter((e) => e.type !== 'separator').map((e) => e.label),
    ITEMS,
  );
  for (const label of CHECK_ITEMS) {
    const entry = entries.find((e) => e.label === label);
    assert.equal(entry['toggle-type'], 'checkmark', label);
    assert.equal(entry['toggle-state'], 0, label);
  }
});

test('hide unmaps the window and show maps it again where it was', async () => {
  const before = await settledGeometry(desktop.env, app.windowId);
  await area.click('隱藏角色');
  await waitFor('the window to be unmapped', async () => (await mapState()) === 'IsUnMapped');
  assert.equal((await area.entry('顯示角色')).label, '顯示角色');
  await area.click('顯示角色');
  await waitFor('the window to be mapped', async () => (await mapState()) === 'IsViewable');
  assert.deepEqual(await settledGeometry(desktop.env, app.windowId), before);
  assert.equal((await area.entry('隱藏角色')).label, '隱藏角色');
});

test('settings shows a hidden window and opens the panel at 260 × 650', async () => {
  await area.click('隱藏角色');
  await waitFor('the window to be unmapped', async () => (await mapState()) === 'IsUnMapped');
  await area.click('設定…');
  await waitFor('the open panel', async () => {
    const { width, height } = await geometry(desktop.env, app.windowId);
    return (await mapState()) === 'IsViewable' && width === 260 && height === 650;
  });
  await app.run("document.querySelector('.icon-button').click()");
  await waitFor('the compact window', async () => (await geometry(desktop.env, app.windowId)).width === 224);
  // Collapsing places the window too; the next test's own move must not race that placement.
  await settledGeometry(desktop.env, app.windowId);
});

test('recall brings the pet, hidden or not, to the middle of the work area under the pointer', async () => {
  for (const hidden of [false, true]) {
    await app.invoke('window.set_position', { x: 1600, y: 800 });
    await waitFor('the pet in the corner', async () => (await geometry(desktop.env, app.windowId)).x === 1600);
    if (hidden) {
      await area.click('隱藏角色');
      await waitFor('the window to be unmapped', async () => (await mapState()) === 'IsUnMapped');
    }
    await pointer.moveTo(desktop.env, 200, 150);
    await area.click('把角色叫回來');
    // One 1920 × 1080 monitor, no panels: the work area is the whole screen.
    await waitFor(`the pet in the middle (${hidden ? 'hidden' : 'shown'} before)`, async () => {
      const { x, y } = await geometry(desktop.env, app.windowId);
      return (await mapState()) === 'IsViewable' && x === 848 && y === 428;
    });
  }
});

test('pause is stored and shown in the menu and in the panel', async () => {
  await area.click('暫停活動');
  await waitFor('the pause to be stored', async () => (await storedSettings()).paused === true);
  assert.equal(await checked('暫停活動'), true);
  await area.click('設定…');
  await waitFor("the panel's switch", () =>
    app.run(
      "return [...document.querySelectorAll('.setting-row')].find((r) => r.textContent.startsWith('暫停活動'))?.querySelector('input').checked",
    ),
  );
  await app.run("document.querySelector('.icon-button').click()");
  await area.click('暫停活動');
  await waitFor('the pause to end', async () => (await storedSettings()).paused === false);
  assert.equal(await checked('暫停活動'), false);
});

test('click-through: a click on the pet lands on the window below, until the menu turns it off', async () => {
  const pet = await settledGeometry(desktop.env, app.windowId);
  const below = await openTestWindow(desktop, {
    x: pet.x - 100,
    y: pet.y - 100,
    width: pet.width + 200,
    height: pet.height + 200,
  });
  try {
    // The pet keeps above the new window.
    await app.invoke('window.set_position', { x: pet.x, y: pet.y });
    await area.click('滑鼠穿透（只能從這個選單關閉）');
    await waitFor('the menu to show click-through on', () => checked('滑鼠穿透（只能從這個選單關閉）'));
    await sleep(200);
    const from = below.events.length;
    await pointer.click(desktop.env, center(pet));
    const press = await below.waitForEvent((e) => e.event === 'button', { from });
    assert.deepEqual({ x: press.x, y: press.y }, center(pet));

    await area.click('滑鼠穿透（只能從這個選單關閉）');
    await waitFor('the menu to show click-through off', async () => !(await checked('滑鼠穿透（只能從這個選單關閉）')));
    await sleep(200);
    const again = below.events.length;
    await pointer.click(desktop.env, center(pet));
    await sleep(500);
    assert.deepEqual(
      below.events.slice(again).filter((e) => e.event === 'button'),
      [],
      'the pet takes its clicks again',
    );
  } finally {
    below.close();
  }
});

test('hide on full screen: the pet goes while a full-screen window is active on its monitor', async () => {
  await area.click('全螢幕時隱藏');
  await waitFor('the setting to be stored', async () => (await storedSettings()).hideOnFullScreen === true);
  const other = await openTestWindow(desktop, { x: 100, y: 100, width: 400, height: 300 });
  try {
    other.send('fullscreen');
    await other.waitForEvent((e) => e.event === 'state' && e.fullscreen);
    await waitFor('the pet to be unmapped', async () => (await mapState()) === 'IsUnMapped');
    other.send('unfullscreen');
    await waitFor('the pet to be back', async () => (await mapState()) === 'IsViewable');
  } finally {
    other.close();
  }
  await area.click('全螢幕時隱藏');
  await waitFor('the setting to be off', async () => (await storedSettings()).hideOnFullScreen === false);
});

test('start at login writes the entry for this executable and removes it; the menu reads the file each time', async () => {
  await area.click('登入時自動啟動');
  await waitFor('the autostart entry', () => existsSync(autostartFile));
  const entry = readFileSync(autostartFile, 'utf8');
  assert.match(entry, new RegExp(`^Exec="${realpathSync(binary).replaceAll('/', '\\/')}"$`, 'm'));
  assert.match(entry, /^X-GNOME-Autostart-enabled=true$/m);
  assert.equal(await checked('登入時自動啟動'), true);
  // Removed by hand: the next opening shows it off.
  rmSync(autostartFile);
  assert.equal(await checked('登入時自動啟動'), false);
  await area.click('登入時自動啟動');
  await waitFor('the entry again', () => existsSync(autostartFile));
  await area.click('登入時自動啟動');
  await waitFor('the entry to be gone', () => !existsSync(autostartFile));
});

test("a folder in the entry's place: the item shows off, choosing it says why in the panel, and the folder stays", async () => {
  mkdirSync(autostartFile, { recursive: true });
  try {
    assert.equal(await checked('登入時自動啟動'), false);
    await area.click('登入時自動啟動');
    const message = await waitFor('the reason in the panel', () =>
      app.run("return document.querySelector('.panel .error-message')?.textContent"),
    );
    assert.equal(message, `無法設定登入時自動啟動：${autostartFile} 是資料夾，不是啟動項目`);
    await waitFor('the reason scrolled into view', () =>
      app.run(`const error = document.querySelector('.panel .error-message').getBoundingClientRect();
        const panel = document.querySelector('.panel').getBoundingClientRect();
        return error.top >= Math.max(panel.top, 0) && error.bottom <= Math.min(panel.bottom, innerHeight);`),
    );
    assert.ok(statSync(autostartFile).isDirectory());
    assert.equal(await checked('登入時自動啟動'), false);
  } finally {
    rmSync(autostartFile, { recursive: true, force: true });
  }
  await app.run("document.querySelector('.icon-button').click()");
  await waitFor('the compact window', async () => (await geometry(desktop.env, app.windowId)).width === 224);
});

test('quit ends the program with status 0, and the next start keeps the stored switches but not click-through', async () => {
  await area.click('暫停活動');
  await area.click('全螢幕時隱藏');
  await area.click('滑鼠穿透（只能從這個選單關閉）');
  await waitFor('the switches', async () => {
    const stored = await storedSettings();
    return stored.paused && stored.hideOnFullScreen && (await checked('滑鼠穿透（只能從這個選單關閉）'));
  });
  // The host quits by itself, so a page that no longer answers cannot keep the program running.
  await app.run('setTimeout(() => { for (;;); }, 300); return true');
  await sleep(600);
  await area.click('結束程式');
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();

  const registered = area.registrations.length;
  app = await launchApp({ desktop, binary, home });
  await waitFor("the new start's icon", () => area.registrations.length > registered);
  await waitFor(
    'the menu to show the stored switches',
    async () => (await checked('暫停活動')) && (await checked('全螢幕時隱藏')),
  );
  assert.equal(await checked('滑鼠穿透（只能從這個選單關閉）'), false);
});
