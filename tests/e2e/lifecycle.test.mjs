// One program per desktop, and how the program ends: its window closed by the page or by the window manager.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  findWindows,
  geometry,
  keyboard,
  launchApp,
  launchStillPet,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  sleep,
  startDesktop,
  startStatusArea,
  waitFor,
} from './lib/index.mjs';

let desktop;
let area;
const homes = [];
const binary = requiredEnv('PELU_APP_AUTOMATION');

before(async () => {
  desktop = await startDesktop();
  area = await startStatusArea(desktop);
});

after(async () => {
  area?.stop();
  await desktop?.stop();
  for (const home of homes) removeHome(home);
});

function newHome() {
  const home = makeHome();
  homes.push(home);
  return home;
}

async function start(home = newHome()) {
  return launchApp({ desktop, binary, home });
}

// The program the user runs, started again as a launcher would in the running one's home: its exit
// status and what it wrote to standard error.
function startAgain(home, env = desktop.env, args = []) {
  return new Promise((resolve) => {
    execFile(
      requiredEnv('PELU_APP'),
      args,
      { env: { ...env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') }, timeout: 20000 },
      (error, stdout, stderr) => resolve({ status: error ? (error.code ?? error.signal) : 0, stdout, stderr }),
    );
  });
}

const mapState = (app) =>
  /Map State: (\w+)/.exec(execFileSync('xwininfo', ['-id', app.windowId], { env: desktop.env, encoding: 'utf8' }))[1];

const petWindows = () => findWindows(desktop.env, { name: '^Pelu Pet Player$' });

const activeWindow = () => Number(execFileSync('xdotool', ['getactivewindow'], { env: desktop.env, encoding: 'utf8' }));

test('a second start reaches the running program and ends with status 0: no second window or icon, and the hidden pet shows and comes back', async () => {
  const home = newHome();
  const app = await launchStillPet({ desktop, binary, home, pack: requiredEnv('PELU_SAMPLE_PACK') });
  try {
    // The still pet's settings were seeded by an earlier start, whose icon registered as well.
    const ofRunning = (r) => r.pid === app.pid;
    await waitFor('the running pet to register its icon', () => area.registrations.some(ofRunning));
    const before = area.registrations.length;
    await app.invoke('window.set_position', { x: 1600, y: 800 });
    await waitFor('the pet in the corner', async () => (await geometry(desktop.env, app.windowId)).x === 1600);
    await area.click('隱藏角色');
    await waitFor('the pet to be hidden', () => mapState(app) === 'IsUnMapped');
    await pointer.moveTo(desktop.env, 200, 150);

    assert.deepEqual(await startAgain(home), { status: 0, stdout: '', stderr: '' });
    // As "顯示角色" and "把角色叫回來" do: mapped again, in the middle of the work area under the pointer.
    await waitFor('the pet shown in the middle', async () => {
      const { x, y } = await geometry(desktop.env, app.windowId);
      return mapState(app) === 'IsViewable' && x === 848 && y === 428;
    });
    assert.equal((await area.entry('隱藏角色')).label, '隱藏角色');
    await sleep(500);
    assert.deepEqual(await petWindows(), [app.windowId]);
    // The running icon may register again with the watcher; another program's comes from its own process.
    const others = area.registrations.slice(before).filter((r) => !ofRunning(r));
    assert.deepEqual(others, [], 'no second status icon');
  } finally {
    await app.closeWindow();
  }
});

test('without a session bus the profile is locked: a second start says so and ends with 101, --version still answers, and a killed program leaves no lock', async () => {
  const noBus = { ...desktop, env: { ...desktop.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } };
  const home = newHome();
  const first = await launchApp({ desktop: noBus, binary, home });
  const second = await startAgain(home, noBus.env);
  assert.equal(second.status, 101);
  assert.match(
    second.stderr,
    new RegExp(
      `^Pelu Pet Player 啟動失敗: 已有另一個 Pelu Pet Player 在使用設定資料夾 ${join(home, '.local/share/com.pelu.PetPlayer')}，這次啟動無法通知它$`,
      'm',
    ),
  );
  assert.equal(first.exited(), false);
  assert.deepEqual(await petWindows(), [first.windowId]);
  // Answered before any of this: no bus, no lock.
  assert.deepEqual(await startAgain(home, noBus.env, ['--version']), {
    status: 0,
    stdout: `pelu-pet-player (Pelu Pet Player) ${requiredEnv('PELU_VERSION')}\n`,
    stderr: '',
  });

  first.kill('SIGKILL');
  assert.equal(await first.exitStatus(), 128 + 9);
  first.session.abandon();
  const next = await launchApp({ desktop: noBus, binary, home });
  assert.equal(await next.closeWindow(), 0);
});

test('window.close ends the program with status 0', async () => {
  const app = await start();
  assert.equal(await app.closeWindow(), 0);
});

test('Alt+F4 ends the program with status 0', async () => {
  const app = await start();
  await waitFor('the pet window to have the focus', () => activeWindow() === app.windowId);
  await keyboard.press(desktop.env, 'alt+F4');
  assert.equal(await app.exitStatus(), 0);
  app.session.abandon();
});
