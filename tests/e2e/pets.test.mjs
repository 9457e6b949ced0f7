// Several pets in one program: added through the status-area menu with the file dialog answered as a
// user answers it, each with its own pack, settings and place; one web process for all; their places
// kept from one start to the next; one removed; all of them back when the web process ends.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import {
  answerFileDialog,
  findWindows,
  keyboard,
  LAST_PACK_PATH_KEY,
  launchApp,
  launchStillPet,
  makeHome,
  petKeys,
  removeHome,
  requiredEnv,
  SETTINGS_KEY,
  sleep,
  startDesktop,
  startStatusArea,
  waitFor,
  waitForWindow,
  writePack,
} from './lib/index.mjs';

const binary = requiredEnv('PELU_APP_AUTOMATION');
const home = makeHome();
const petsFile = join(home, '.local/share/com.pelu.PetPlayer/pets');
const FIRST = 'Pelu 小綠';
const packs = {
  second: { path: join(home, 'second.pelupack.zip'), name: '第二隻' },
  third: { path: join(home, 'third.pelupack.zip'), name: '第三隻' },
};
const PET_ITEMS = ['隱藏角色', '設定…', '把角色叫回來'];
const SWITCHES = ['暫停活動', '滑鼠穿透（只能從這個選單關閉）', '全螢幕時隱藏', '登入時自動啟動', '結束程式'];

let desktop;
let area;
let app;

before(async () => {
  for (const { path, name } of Object.values(packs)) writePack(path, { displayName: name });
  desktop = await startDesktop();
  area = await startStatusArea(desktop);
  app = await launchStillPet({ desktop, binary, home, pack: requiredEnv('PELU_SAMPLE_PACK') });
});

after(async () => {
  area?.stop();
  if (app && !app.exited()) await app.closeWindow();
  await desktop?.stop();
  removeHome(home);
});

// WebDriver sees each pet's page as a window of the session; the session's calls go to the current one.
async function switchToPet(label) {
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchToWindow(handle);
    if ((await app.invoke('window.label')).value === label) return;
  }
  throw new Error(`no page of the pet ${label}`);
}

async function petPages() {
  const labels = [];
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchToWindow(handle);
    labels.push((await app.invoke('window.label')).value);
  }
  return labels.sort();
}

// What each pet shows: its character, and where its window is (physical px).
async function pets() {
  const shown = {};
  for (const label of await petPages()) {
    await switchToPet(label);
    shown[label] = {
      name: await app.run("return document.querySelector('section.stage')?.getAttribute('aria-label')"),
      at: (await app.invoke('window.outer_position')).value,
    };
  }
  return shown;
}

const storage = () => app.run('return Object.fromEntries(Object.entries(localStorage))');
const petWindows = () => findWindows(desktop.env, { name: '^Pelu Pet Player$', pid: app.pid });

async function addThroughMenu(path) {
  const before = (await petWindows()).length;
  await area.click('新增角色…');
  const dialog = await waitForWindow(desktop.env, { name: '^匯入 PeluPack$' });
  await answerFileDialog(desktop.env, dialog, path);
  await waitFor('the new pet', async () => (await petWindows()).length === before + 1);
}

// What GTK and GLib said on the way, in every start of this file: a normal session says nothing.
const GTK_COMPLAINT = /\b(?:Gtk|Gdk|GLib(?:-[A-Za-z]+)?)-(?:WARNING|CRITICAL)\b/;
const complaints = [];
const noteComplaints = () =>
  complaints.push(
    ...app
      .stderr()
      .split('\n')
      .filter((line) => GTK_COMPLAINT.test(line)),
  );

const overlap = (a, b) => a.x < b.x + 224 && b.x < a.x + 224 && a.y < b.y + 224 && b.y < a.y + 224;

const settingsOf = (stored, label) => JSON.parse(stored[petKeys(label).settings] ?? '{}');
const allPaused = async (labels) => {
  const stored = await storage();
  return labels.every((label) => settingsOf(stored, label).paused === true);
};

test('two pets added through the menu, each with its own pack, beside the others, in the one web process', async () => {
  await waitFor('the icon', () => area.registrations.length > 0);
  await addThroughMenu(packs.second.path);
  // Still from here on, so that no pet wanders into another's place: a switch of the menu sets every pet's.
  await area.click('暫停活動');
  await waitFor('both pets paused', () => allPaused(['pet', 'pet-2']));
  assert.equal((await area.entry('暫停活動'))['toggle-state'], 1);
  await addThroughMenu(packs.third.path);
  const shown = await waitFor('every pet to show its character', async () => {
    const now = await pets();
    return Object.values(now).every(({ name }) => name !== null) && now;
  });
  assert.deepEqual(Object.fromEntries(Object.entries(shown).map(([label, { name }]) => [label, name])), {
    pet: `${FIRST} 桌面夥伴`,
    'pet-2': `${packs.second.name} 桌面夥伴`,
    'pet-3': `${packs.third.name} 桌面夥伴`,
  });
  // Added near the middle of the monitor, where the first pet already is: each beside the others.
  const places = Object.values(shown).map(({ at }) => at);
  for (const [i, a] of places.entries())
    for (const b of places.slice(i + 1)) assert.ok(!overlap(a, b), JSON.stringify(places));
  assert.equal(app.webProcesses().length, 1);

  const stored = await storage();
  assert.equal(stored[petKeys('pet-2').lastPackPath], packs.second.path);
  assert.equal(stored[petKeys('pet-3').lastPackPath], packs.third.path);
  assert.equal(stored[LAST_PACK_PATH_KEY], requiredEnv('PELU_SAMPLE_PACK'));
  assert.deepEqual(await area.layout(), [
    [FIRST, PET_ITEMS],
    [packs.second.name, [...PET_ITEMS, '移除這個角色']],
    [packs.third.name, [...PET_ITEMS, '移除這個角色']],
    '新增角色…',
    ...SWITCHES,
  ]);
  // The new pet is not paused, so the switch is off; chosen, it pauses every pet.
  assert.equal((await area.entry('暫停活動'))['toggle-state'], 0);
  await area.click('暫停活動');
  await waitFor('every pet paused', () => allPaused(['pet', 'pet-2', 'pet-3']));
});

test("a change in one pet's panel leaves the others' settings alone", async () => {
  const before = await storage();
  await area.click('設定…', { under: packs.second.name });
  await switchToPet('pet-2');
  await waitFor("pet-2's panel", () => app.run("return document.querySelector('.panel .settings-list') !== null"));
  for (const label of ['pet', 'pet-3']) {
    await switchToPet(label);
    assert.equal(await app.run("return document.querySelector('.panel')"), null, `${label} keeps its panel closed`);
  }
  await switchToPet('pet-2');
  // The wander switch, as the user clicks it.
  await app.run(`[...document.querySelectorAll('.setting-row')].find((r) => r.textContent.startsWith('自動漫步'))
    .querySelector('input').click()`);
  await waitFor("pet-2's new setting stored", async () => settingsOf(await storage(), 'pet-2').wander === false);
  const after = await storage();
  assert.equal(after[SETTINGS_KEY], before[SETTINGS_KEY]);
  assert.equal(after[petKeys('pet-3').settings], before[petKeys('pet-3').settings]);
  await app.run("document.querySelector('.icon-button').click()");
  await waitFor(
    "pet-2's panel closed",
    async () => (await app.run("return document.querySelector('.panel')")) === null,
  );
});

test('after a quit and a start the three pets are where they were; one that is lost is pulled onto the monitor', async () => {
  const places = { pet: { x: 1800, y: 40 }, 'pet-2': { x: 300, y: 700 }, 'pet-3': { x: 1000, y: 200 } };
  for (const [label, { x, y }] of Object.entries(places)) {
    await switchToPet(label);
    await app.invoke('window.set_position', { x, y });
  }
  await waitFor('the places written', () =>
    Object.entries(places).every(([label, { x, y }]) =>
      readFileSync(petsFile, 'utf8').includes(`[${label}]\nx=${x}\ny=${y}\n`),
    ),
  );
  await area.click('結束程式');
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();
  noteComplaints();

  // Lost meanwhile (a monitor that is gone): less than 48 px of it would be on any monitor.
  writeFileSync(petsFile, readFileSync(petsFile, 'utf8').replace('[pet-2]\nx=300\ny=700', '[pet-2]\nx=5000\ny=700'));
  app = await launchApp({ desktop, binary, home });
  await waitFor('three pets again', async () => (await petWindows()).length === 3);
  const shown = await waitFor('every pet with its character, the lost one back on the monitor', async () => {
    const now = await pets();
    return Object.values(now).every(({ name }) => name !== null) && now['pet-2'].at.x <= 1920 - 224 && now;
  });
  assert.deepEqual(shown.pet, { name: `${FIRST} 桌面夥伴`, at: places.pet });
  assert.deepEqual(shown['pet-3'], { name: `${packs.third.name} 桌面夥伴`, at: places['pet-3'] });
  assert.equal(shown['pet-2'].name, `${packs.second.name} 桌面夥伴`);
  assert.equal(shown['pet-2'].at.y, places['pet-2'].y);
});

test('removing a pet takes its window and its stored entries; the first pet can only be hidden', async () => {
  await area.click('移除這個角色', { under: packs.second.name });
  await waitFor('two pets', async () => (await petWindows()).length === 2);
  // Not a request to the page that goes: its answer would never come.
  await waitFor('the page of pet-2 gone', async () => (await app.session.windowHandles()).length === 2);
  assert.deepEqual(await petPages(), ['pet', 'pet-3']);
  await switchToPet('pet');
  const keys = Object.keys(await storage()).filter((key) => key.includes('pet-2'));
  assert.deepEqual(keys, []);
  assert.match(readFileSync(petsFile, 'utf8'), /^order=pet;pet-3;$/m);
  assert.deepEqual(await area.layout(), [
    [FIRST, PET_ITEMS],
    [packs.third.name, [...PET_ITEMS, '移除這個角色']],
    '新增角色…',
    ...SWITCHES,
  ]);
});

// The program the user runs, started again in the running one's home as a launcher would.
function startAgain() {
  return new Promise((resolve) => {
    execFile(
      requiredEnv('PELU_APP'),
      [],
      { env: { ...desktop.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') }, timeout: 20000 },
      (error, _stdout, stderr) => resolve({ status: error ? (error.code ?? error.signal) : 0, stderr }),
    );
  });
}

test('a second start adds no program and no icon: every pet shows and comes back, each beside the others', async () => {
  await area.click('隱藏角色', { under: packs.third.name });
  await waitFor('pet-3 hidden', async () => (await petWindows()).length === 1);
  for (const [label, x] of [
    ['pet', 0],
    ['pet-3', 1700],
  ]) {
    await switchToPet(label);
    await app.invoke('window.set_position', { x, y: 0 });
  }
  const icons = area.registrations.length;
  assert.deepEqual(await startAgain(), { status: 0, stderr: '' });
  const shown = await waitFor('both pets shown near the middle', async () => {
    const now = await pets();
    return (await petWindows()).length === 2 && Object.values(now).every(({ at }) => at.y > 0) && now;
  });
  const [a, b] = Object.values(shown).map(({ at }) => at);
  assert.ok(!overlap(a, b), JSON.stringify(shown));
  for (const { x, y } of [a, b]) assert.ok(Math.hypot(x + 112 - 960, y + 112 - 540) < 400, JSON.stringify(shown));
  await sleep(500);
  assert.equal(area.registrations.length, icons, 'no second status icon');
  assert.equal(
    (await findWindows(desktop.env, { name: '^Pelu Pet Player$' })).length,
    2,
    'no window of another program',
  );
});

test('the web process killed: every pet comes back with its pack, again in one web process', async () => {
  const [web] = app.webProcesses();
  process.kill(web, 'SIGKILL');
  await waitFor('another web process', () => app.webProcesses().some((p) => p !== web));
  await app.reattach({ ready: "return document.querySelector('section.stage')?.getAttribute('aria-label') != null" });
  const shown = await waitFor('both pets back', async () => {
    const now = await pets();
    return Object.keys(now).length === 2 && Object.values(now).every(({ name }) => name !== null) && now;
  });
  assert.deepEqual(
    Object.values(shown).map(({ name }) => name),
    [`${FIRST} 桌面夥伴`, `${packs.third.name} 桌面夥伴`],
  );
  assert.equal(app.webProcesses().length, 1);
  // No notice: one end is no reason to leave a pack out.
  await switchToPet('pet-3');
  assert.equal(await app.run("return document.querySelector('.panel')"), null);
});

test("Alt+F4 on one pet's window ends the program with every pet, and the list stays for the next start", async () => {
  const [other] = (await petWindows()).filter((id) => id !== app.windowId);
  await promisify(execFile)('xdotool', ['windowactivate', '--sync', String(other)], { env: desktop.env });
  await keyboard.press(desktop.env, 'alt+F4');
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();
  assert.match(readFileSync(petsFile, 'utf8'), /^order=pet;pet-3;$/m);
  noteComplaints();
  assert.deepEqual(complaints, []);
});
