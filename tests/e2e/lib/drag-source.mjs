// A file manager's part in a drag (drag-source.py): a window of the test's own that offers files, or
// text, to whatever it is dragged onto, and says how each drag ended.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { waitFor } from './desktop.mjs';

const SCRIPT = join(dirname(fileURLToPath(import.meta.url)), 'drag-source.py');

// `uris`: the text/uri-list it offers; or `text`: the text/plain alone.
export async function openDragSource(desktop, { x, y, uris, text }) {
  const offer = uris ? ['uris', ...uris] : ['text', text];
  const child = spawn('/usr/bin/python3', [SCRIPT, String(x), String(y), ...offer], {
    env: desktop.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const events = [];
  createInterface({ input: child.stdout }).on('line', (line) => events.push(JSON.parse(line)));
  const source = {
    events,
    // The first event since `from` (an index into events) that `match` accepts.
    waitForEvent: (match, { from = 0, timeoutMs = 10000 } = {}) =>
      waitFor(
        'an event of the drag source',
        () => {
          if (child.exitCode !== null) throw new Error(`the drag source exited: ${stderr.trim()}`);
          return events.slice(from).find(match);
        },
        { timeoutMs },
      ),
    close: () => child.kill('SIGKILL'),
  };
  await source.waitForEvent((e) => e.event === 'mapped');
  return source;
}
