// A status area on the desktop's session bus (status-area.py): the program's icon registers with it,
// and the test opens and clicks the icon's menu as a panel would.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { waitFor } from './desktop.mjs';

const SCRIPT = join(dirname(fileURLToPath(import.meta.url)), 'status-area.py');
// Debian's interpreter, which has python3-dbus and python3-gi, whatever python3 comes first on PATH.
const PYTHON = '/usr/bin/python3';

export async function startStatusArea(desktop) {
  const child = spawn(PYTHON, [SCRIPT], { env: desktop.env, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const registrations = [];
  const pending = new Map();
  let ready = false;
  let exited = null;
  child.on('exit', (code, signal) => {
    exited = code ?? signal;
    for (const { reject } of pending.values())
      reject(new Error(`the status area exited (${exited}): ${stderr.trim()}`));
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (message.event === 'ready') ready = true;
    else if (message.event === 'registered') registrations.push(message);
    else {
      const waiting = pending.get(message.seq);
      pending.delete(message.seq);
      if (message.ok) waiting?.resolve(message.value);
      else waiting?.reject(new Error(`status area: ${message.error}`));
    }
  });
  let seq = 0;
  const ask = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      if (exited !== null) throw new Error(`the status area exited (${exited}): ${stderr.trim()}`);
      seq += 1;
      pending.set(seq, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ seq, cmd, ...args })}\n`);
    });
  await waitFor('the status area to own its name', () => {
    if (exited !== null) throw new Error(`the status area exited (${exited}): ${stderr.trim()}`);
    return ready;
  });

  const area = {
    registrations,
    // The properties of the item that registered last.
    item: () => ask('item'),
    async waitForItem(timeoutMs = 10000) {
      await waitFor('a status item to register', () => registrations.length > 0, { timeoutMs });
      return area.item();
    },
    // Opens the menu as a panel does (AboutToShow, then the layout): [{ id, parent, label, type,
    // 'toggle-state', ... }], a submenu's entries after it, `parent` its id (0 for the menu itself).
    open: () => ask('open'),
    // The item `label` of the menu itself, or with `under` of the submenu of that label.
    async entry(label, { under } = {}) {
      const entries = await area.open();
      const parent = under === undefined ? 0 : entries.find((e) => e.label === under && e.parent === 0)?.id;
      const found = entries.find((e) => e.label === label && e.parent === parent);
      if (!found)
        throw new Error(
          `no menu item "${label}"${under ? ` under "${under}"` : ''} in ${JSON.stringify(entries.map((e) => e.label))}`,
        );
      return found;
    },
    // The program lays its menu out again as its pets change; a panel then reads the new layout, and so
    // does a click that came just too late for the old one.
    async click(label, options) {
      for (let attempt = 1; ; attempt++) {
        const { id } = await area.entry(label, options);
        try {
          return await ask('click', { id });
        } catch (error) {
          if (attempt === 3 || !/does not refer to a menu item/.test(error.message)) throw error;
        }
      }
    },
    // The menu's own labels, in order; a submenu as [label, [its labels]]. Separators left out.
    async layout() {
      const entries = (await area.open()).filter((e) => e.type !== 'separator');
      return entries
        .filter((e) => e.parent === 0)
        .map((e) =>
          e['children-display'] === 'submenu'
            ? [e.label, entries.filter((child) => child.parent === e.id).map((child) => child.label)]
            : e.label,
        );
    },
    stop() {
      child.stdin.end();
      child.kill('SIGKILL');
    },
  };
  return area;
}
