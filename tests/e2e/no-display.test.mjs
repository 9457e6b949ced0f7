// The program users run, started where there is no display to open a window on: it answers --help
// and --version, refuses every other argument, and otherwise fails to start.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { makeHome, removeHome, requiredEnv } from './lib/index.mjs';

function runWithoutDisplay(args) {
  const home = makeHome();
  try {
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/.local/share` };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    return spawnSync(requiredEnv('PELU_APP'), args, { env, encoding: 'utf8', timeout: 30000 });
  } finally {
    removeHome(home);
  }
}

test('with no display the program ends with 101 and says why on stderr', () => {
  const result = runWithoutDisplay([]);
  assert.equal(result.status, 101, `status ${result.status}, signal ${result.signal}, stderr: ${result.stderr}`);
  assert.match(result.stderr, /^Pelu Pet Player 啟動失敗: \S/m);
  assert.equal(result.stdout, '');
});

test('--help and --version answer on stdout; any other argument is a usage error', async (t) => {
  const usage = 'usage: pelu-pet-player [--help | --version]\n';
  const refused = (what) => `pelu-pet-player: ${what}\n${usage}Try 'pelu-pet-player --help' for more information.\n`;
  // Texts are compared whole; a pattern stands for the help's body.
  const cases = [
    { args: ['--version'], status: 0, stdout: `pelu-pet-player (Pelu Pet Player) ${requiredEnv('PELU_VERSION')}\n` },
    { args: ['--help'], status: 0, stdout: /^usage: pelu-pet-player \[--help \| --version\]\n\n[^]*\nExit status: / },
    { args: ['--other', '--help'], status: 0, stdout: /^usage: / },
    // The option WebDriver gives the test build.
    { args: ['--automation'], status: 2, stderr: refused("unrecognized option '--automation'") },
    { args: ['pack.pelupack.zip'], status: 2, stderr: refused("unexpected argument 'pack.pelupack.zip'") },
  ];
  const same = (actual, expected) =>
    expected instanceof RegExp ? assert.match(actual, expected) : assert.equal(actual, expected);
  for (const c of cases) {
    await t.test(c.args.join(' '), () => {
      const result = runWithoutDisplay(c.args);
      assert.equal(result.status, c.status, result.stderr);
      same(result.stdout, c.stdout ?? '');
      same(result.stderr, c.stderr ?? '');
    });
  }
});
