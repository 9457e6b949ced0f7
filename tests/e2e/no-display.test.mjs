// The program users run, started where there is no display to open a window on.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { makeHome, removeHome, requiredEnv } from './lib/index.mjs';

test('with no display the program ends with 101 and says why on stderr', () => {
  const home = makeHome();
  try {
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/.local/share` };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(requiredEnv('PELU_APP'), [], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(result.status, 101, `status ${result.status}, signal ${result.signal}, stderr: ${result.stderr}`);
    assert.match(result.stderr, /^Pelu Pet Player 啟動失敗: \S/m);
    assert.equal(result.stdout, '');
  } finally {
    removeHome(home);
  }
});
