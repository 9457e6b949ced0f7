// Window facts (xdotool, xprop, xwininfo) and native pointer and key input (xdotool XTEST).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { sleep, waitFor } from './desktop.mjs';

const execFileP = promisify(execFile);
const run = async (env, tool, args) => (await execFileP(tool, args.map(String), { env })).stdout;

export async function windowPid(env, id) {
  const match = /= (\d+)/.exec(await run(env, 'xprop', ['-id', id, '_NET_WM_PID']));
  return match ? Number(match[1]) : undefined;
}

// Visible top-level windows whose title matches `name` (a regular expression) and, when given, of process `pid`.
export async function findWindows(env, { name, pid }) {
  const out = await run(env, 'xdotool', ['search', '--onlyvisible', '--name', name]).catch(() => '');
  const ids = out.split('\n').filter(Boolean).map(Number);
  if (pid === undefined) return ids;
  const owned = [];
  for (const id of ids) if ((await windowPid(env, id)) === pid) owned.push(id);
  return owned;
}

export async function waitForWindow(env, query, timeoutMs = 15000) {
  const [id] = await waitFor(
    `a visible window named ${query.name}`,
    () => findWindows(env, query).then((ids) => ids.length > 0 && ids),
    { timeoutMs },
  );
  return id;
}

// The client area on the root window, in physical pixels.
export async function geometry(env, id) {
  const out = await run(env, 'xwininfo', ['-id', id]);
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
  };
}

// The property's value text after "=" (or after ":" for multi-line ones), or undefined when unset.
export async function property(env, id, name) {
  const out = (await run(env, 'xprop', ['-id', id, name])).trim();
  const match = /^[^=:]*(?:=|:)\s*([\s\S]*)$/.exec(out);
  return out.includes('not found') || out.includes('no such atom') || !match ? undefined : match[1].trim();
}

// Every mapped child of the root window: frames, and override-redirect popups such as menus.
export async function viewableTopLevels(env) {
  const out = await run(env, 'xwininfo', ['-root', '-children']);
  const ids = [...out.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map((m) => m[1]);
  const viewable = [];
  for (const id of ids) {
    const info = await run(env, 'xwininfo', ['-id', id]).catch(() => '');
    if (info.includes('IsViewable')) viewable.push(id);
  }
  return viewable;
}

export async function netWmState(env, id) {
  return ((await property(env, id, '_NET_WM_STATE')) ?? '').split(/,\s*/).filter(Boolean);
}

// Waits until the window's geometry stops changing (window manager work settles a little after a request).
export async function settledGeometry(env, id, { quietMs = 250, timeoutMs = 5000 } = {}) {
  let last = await geometry(env, id);
  let since = Date.now();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() - since < quietMs && Date.now() < deadline) {
    await sleep(50);
    const now = await geometry(env, id);
    if (JSON.stringify(now) !== JSON.stringify(last)) {
      last = now;
      since = Date.now();
    }
  }
  return last;
}

export const pointer = {
  // Not --sync: xdotool then waits for a motion that never comes when the pointer is already there.
  moveTo: (env, x, y) => run(env, 'xdotool', ['mousemove', x, y]),
  down: (env, button = 1) => run(env, 'xdotool', ['mousedown', button]),
  up: (env, button = 1) => run(env, 'xdotool', ['mouseup', button]),
  async location(env) {
    const out = await run(env, 'xdotool', ['getmouselocation', '--shell']);
    return { x: Number(/X=(\d+)/.exec(out)[1]), y: Number(/Y=(\d+)/.exec(out)[1]) };
  },
  // Press at `from`, move by (dx, dy) in `steps` even steps, release: a drag as a hand makes it.
  async drag(env, from, { dx, dy }, { steps = 15, stepMs = 20 } = {}) {
    await pointer.moveTo(env, from.x, from.y);
    await pointer.down(env);
    await sleep(100);
    for (let i = 1; i <= steps; i++) {
      await run(env, 'xdotool', [
        'mousemove',
        from.x + Math.round((dx * i) / steps),
        from.y + Math.round((dy * i) / steps),
      ]);
      await sleep(stepMs);
    }
    await sleep(100);
    await pointer.up(env);
  },
  // Wheel button 4 (up) or 5 (down) while `key` (such as "ctrl") is held.
  wheelWith: (env, key, button) => run(env, 'xdotool', ['keydown', key, 'click', button, 'keyup', key]),
  async click(env, at, button = 1) {
    await pointer.moveTo(env, at.x, at.y);
    await run(env, 'xdotool', ['click', button]);
  },
};

export const keyboard = {
  // A key combination such as "alt+F4", sent to whichever window has the focus.
  press: (env, combo) => run(env, 'xdotool', ['key', combo]),
};

export const center = ({ x, y, width, height }) => ({ x: x + Math.floor(width / 2), y: y + Math.floor(height / 2) });

// Answers the file dialog `dialog` (its window id) as a user would: the path typed into its location
// bar, then Return. On a busy machine the chooser's completion can take keys as they come, leaving
// another path there and the dialog open; the path is then typed again over what the bar holds.
export async function answerFileDialog(env, dialog, path, { tries = 3 } = {}) {
  const open = async () => (await findWindows(env, { name: '.' })).includes(dialog);
  for (let attempt = 1; ; attempt++) {
    await sleep(700);
    await keyboard.press(env, 'ctrl+l');
    await sleep(300);
    if (attempt > 1) await keyboard.press(env, 'ctrl+a');
    await run(env, 'xdotool', ['type', '--delay', '2', path]);
    await sleep(500);
    await keyboard.press(env, 'Return');
    const deadline = Date.now() + 3000;
    while (Date.now() < deadline && (await open())) await sleep(50);
    if (!(await open())) return;
    if (attempt === tries) throw new Error(`the file dialog stayed open after ${tries} answers of ${path}`);
  }
}
