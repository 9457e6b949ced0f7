// node take-screenshots.mjs AUTOMATION_BINARY PLAYER_BINARY SAMPLE_PACK OUT_DIR
// The README's screenshots, from the real program on a private desktop: the sample pet on its
// own, then with its settings panel open. The automation build only seeds the profile; the
// pictures are of the program users run.
import { execFile, spawn } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  center,
  findWindows,
  geometry,
  LAST_PACK_PATH_KEY,
  makeHome,
  pointer,
  removeHome,
  SCREEN,
  seedLocalStorage,
  SETTINGS_KEY,
  settledGeometry,
  sleep,
  startDesktop,
  STILL_SETTINGS,
  waitFor,
  waitForWindow,
} from '../../tests/e2e/lib/index.mjs';

const execFileP = promisify(execFile);
const [automation, player, pack, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node take-screenshots.mjs AUTOMATION_BINARY PLAYER_BINARY SAMPLE_PACK OUT_DIR');
  process.exit(2);
}
const [BACKDROP_TOP, BACKDROP_BOTTOM] = ['#7396b0', '#3f5d74'];
// The part of the screen of `size` around `window`, kept on the screen.
function around({ x, y, width, height }, size, screen = SCREEN) {
  const left = Math.min(Math.max(0, Math.round(x + width / 2 - size.width / 2)), screen.width - size.width);
  const top = Math.min(Math.max(0, Math.round(y + height / 2 - size.height / 2)), screen.height - size.height);
  return `${size.width}x${size.height}+${left}+${top}`;
}

async function shoot(desktop, file, crop) {
  await execFileP('import', ['-display', desktop.display, '-window', 'root', '-crop', crop, '+repage', file], {
    env: desktop.env,
  });
  console.log(file);
}

const desktop = await startDesktop({ compositor: true });
const home = makeHome();
try {
  await execFileP('hsetroot', ['-add', BACKDROP_TOP, '-add', BACKDROP_BOTTOM, '-gradient', '0'], { env: desktop.env });
  await seedLocalStorage({
    desktop,
    binary: automation,
    home,
    items: { [SETTINGS_KEY]: JSON.stringify(STILL_SETTINGS), [LAST_PACK_PATH_KEY]: pack },
  });
  const env = { ...desktop.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') };
  const app = spawn(player, [], { env, stdio: 'ignore' });
  const id = await waitForWindow(desktop.env, { name: '^Pelu Pet Player$', pid: app.pid });
  await sleep(1500); // the idle sheet a little into its cycle
  const pet = await settledGeometry(desktop.env, id);
  await shoot(desktop, join(out, 'pet.png'), around(pet, { width: 800, height: 450 }));
  await pointer.click(desktop.env, center(pet), 3);
  await waitFor('the panel', async () => (await geometry(desktop.env, id)).height === 650);
  const panel = await settledGeometry(desktop.env, id);
  await pointer.moveTo(desktop.env, 0, 0);
  await sleep(500);
  await shoot(desktop, join(out, 'panel.png'), around(panel, { width: 1280, height: 720 }));
  app.kill();
  await waitFor(
    'the player to end',
    async () => (await findWindows(desktop.env, { name: '^Pelu Pet Player$' })).length === 0,
  );
} finally {
  await desktop.stop();
  removeHome(home);
}
