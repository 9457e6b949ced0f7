// A plain GTK window of the test's own (test-window.py): something to click through to, or to make
// full screen.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { waitFor } from './desktop.mjs';

const SCRIPT = join(dirname(fileURLToPath(import.meta.url)), 'test-window.py');

export async function openTestWindow(desktop, { x, y, width, height }) {
  const child = spawn('/usr/bin/python3', [SCRIPT, x, y, width, height].map(String), {
    env: desktop.env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const events = [];
  createInterface({ input: child.stdout }).on('line', (line) => events.push(JSON.parse(line)));
  const window = {
    events,
    // The first event since `from` (an index into events) that `match` accepts.
    waitForEvent: (match, { from = 0, timeoutMs = 5000 } = {}) =>
      waitFor(
        'an event of the test window',
        () => {
          if (child.exitCode !== null) throw new Error(`the test window exited: ${stderr.trim()}`);
          return events.slice(from).find(match);
        },
        { timeoutMs },
      ),
    send: (command) => child.stdin.write(`${command}\n`),
    close() {
      child.stdin.end();
      child.kill('SIGKILL');
    },
  };
  await window.waitForEvent((e) => e.event === 'mapped', { timeoutMs: 10000 });
  return window;
}
