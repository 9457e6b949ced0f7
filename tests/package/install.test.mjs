// The built Debian package on this machine, as a user meets it: installed with apt-get, the player
// started from its desktop entry on a private desktop, the checker run, then the package removed,
// leaving nothing behind. Installing needs root (or sudo without a password); without it the test
// fails rather than skips.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  keyboard,
  makeHome,
  removeHome,
  requiredEnv,
  settledGeometry,
  sleep,
  startDesktop,
  waitFor,
  waitForWindow,
} from '../e2e/lib/index.mjs';

const PACKAGE = 'pelu-pet-player';
const PACKS = '/usr/share/pelu-pet-player/packs';
const SHIPPED_PACKS = ['pelu-cloud.pelupack.zip', 'pelu-penguin.pelupack.zip', 'pelu-sample.pelupack.zip'];
const DESKTOP_ENTRY = '/usr/share/applications/com.pelu.PetPlayer.desktop';
// What the player keeps in HOME, under the XDG data and cache folders: its profile (the page's local
// storage) and the web view's caches; nothing else may appear.
const OWN_FOLDERS = ['.local/share/com.pelu.PetPlayer/', '.cache/com.pelu.PetPlayer/'];

function asRoot(args) {
  const command = process.getuid() === 0 ? args : ['sudo', '-n', ...args];
  const result = spawnSync(command[0], command.slice(1), {
    encoding: 'utf8',
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
  if (result.status !== 0) {
    throw new Error(
      `${command.join(' ')} failed (${result.error?.message ?? result.status ?? result.signal}):\n` +
        `${result.stdout}${result.stderr}`,
    );
  }
}

const apt = (...args) => asRoot(['apt-get', '-y', '-q', '-o', 'DPkg::Lock::Timeout=300', ...args]);
const installed = () =>
  spawnSync('dpkg-query', ['-W', '-f=${Status}', PACKAGE], { encoding: 'utf8' }).stdout === 'install ok installed';

// The entry's Exec command, without field codes (it has no quoting to undo).
function execOf(entry) {
  const exec = readFileSync(entry, 'utf8')
    .split('\n')
    .find((line) => line.startsWith('Exec='));
  assert.ok(exec, `${entry} has no Exec key`);
  return exec
    .slice('Exec='.length)
    .split(' ')
    .filter((word) => word && !/^%[fFuUik]$/.test(word));
}

function filesUnder(dir, prefix = '') {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`],
  );
}

// A start from the menu: a fresh HOME with the XDG directories at their defaults, the usual PATH.
function menuEnvironment(desktop, home) {
  const env = { ...desktop.env, HOME: home, PATH: '/usr/local/bin:/usr/bin:/bin' };
  for (const name of Object.keys(env)) if (name.startsWith('XDG_')) delete env[name];
  return env;
}

test('the package installs, its player and checker work, and removing it leaves nothing behind', async (t) => {
  assert.equal(
    installed(),
    false,
    `${PACKAGE} is installed already; remove it (apt-get purge ${PACKAGE}) so that this test installs its own build`,
  );
  apt('install', '--no-install-recommends', requiredEnv('PELU_DEB'));
  let files = [];
  const home = makeHome();
  try {
    files = execFileSync('dpkg', ['-L', PACKAGE], { encoding: 'utf8' })
      .split('\n')
      .filter((path) => path && statSync(path).isFile());
    for (const file of [
      '/usr/bin/pelu-pet-player',
      '/usr/bin/pelupack-check',
      '/usr/bin/pelupack-make',
      ...SHIPPED_PACKS.map((pack) => `${PACKS}/${pack}`),
      '/usr/share/doc/pelu-pet-player/pack-format.md.gz',
    ]) {
      assert.ok(files.includes(file), `${file} is not in the package:\n${files.join('\n')}`);
    }

    await t.test(
      'the player starts from its desktop entry, shows its first-run panel and quits on Alt+F4',
      async () => {
        const desktop = await startDesktop({ compositor: true });
        try {
          const [command, ...args] = execOf(DESKTOP_ENTRY);
          const player = spawn(command, args, {
            env: menuEnvironment(desktop, home),
            stdio: ['ignore', 'ignore', 'pipe'],
          });
          let stderr = '';
          player.stderr.on('data', (data) => {
            stderr += data;
          });
          const exited = new Promise((resolve) => player.on('exit', (code, signal) => resolve(code ?? signal)));
          const id = await waitForWindow(desktop.env, { name: '^Pelu Pet Player$', pid: player.pid });
          assert.equal(readlinkSync(`/proc/${player.pid}/exe`), '/usr/bin/pelu-pet-player');
          await waitFor('the first-run panel, 260 x 460', async () => {
            const { width, height } = await settledGeometry(desktop.env, id);
            return width === 260 && height === 460;
          });
          const artifacts = requiredEnv('PELU_E2E_ARTIFACTS');
          mkdirSync(artifacts, { recursive: true });
          await sleep(1000); // for the picture only: the page's paint a moment after the resize
          await desktop.screenshot(join(artifacts, 'installed-first-run.png'));
          await waitFor(
            'the panel to have the focus',
            () => Number(execFileSync('xdotool', ['getactivewindow'], { env: desktop.env, encoding: 'utf8' })) === id,
          );
          await keyboard.press(desktop.env, 'alt+F4');
          assert.equal(await exited, 0, `exit status; stderr: ${stderr}`);
        } finally {
          await desktop.stop();
        }
        const stray = filesUnder(home).filter((path) => !OWN_FOLDERS.some((folder) => path.startsWith(folder)));
        assert.deepEqual(stray, [], `files in HOME besides ${OWN_FOLDERS.join(' and ')}`);
      },
    );

    await t.test(
      'the characters in the box pass the installed checker; the installed maker makes a pack of one',
      () => {
        const check = (...args) => spawnSync('/usr/bin/pelupack-check', args, { encoding: 'utf8' });
        for (const pack of SHIPPED_PACKS) {
          const result = check('--deep', `${PACKS}/${pack}`);
          assert.deepEqual([result.status, result.stdout, result.stderr], [0, `${PACKS}/${pack}: OK\n`, ''], pack);
        }
        // A pack made of a pack's own sheet: the installed decoders and writer at work.
        const sheet = join(home, 'idle.png');
        execFileSync('unzip', ['-p', `${PACKS}/pelu-penguin.pelupack.zip`, 'sprites/idle.png'], {
          stdio: ['ignore', openSync(sheet, 'w'), 'inherit'],
        });
        const made = join(home, 'remade.pelupack.zip');
        const make = spawnSync('/usr/bin/pelupack-make', [sheet, '-o', made], { encoding: 'utf8' });
        assert.deepEqual([make.status, make.stderr], [0, ''], 'pelupack-make');
        assert.deepEqual(check(made).stdout, `${made}: OK\n`);
        rmSync(sheet);
        rmSync(made);
      },
    );

    await t.test('the checker answers for the sample pack, in both modes, and tells its version', () => {
      const pack = requiredEnv('PELU_SAMPLE_PACK');
      const run = (...args) => spawnSync('/usr/bin/pelupack-check', args, { encoding: 'utf8' });
      for (const [args, out] of [
        [[pack], `${pack}: OK\n`],
        [['--deep', pack], `${pack}: OK\n`],
        [['--version'], `pelupack-check (Pelu Pet Player) ${requiredEnv('PELU_VERSION')}\n`],
      ]) {
        const result = run(...args);
        assert.deepEqual([result.status, result.stdout, result.stderr], [0, out, ''], args.join(' '));
      }
    });
  } finally {
    removeHome(home);
    apt('purge', PACKAGE);
  }
  assert.equal(installed(), false);
  assert.deepEqual(
    files.filter((path) => existsSync(path)),
    [],
    'files of the package still there',
  );
});
