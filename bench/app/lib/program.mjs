// Starting and ending the measured programs, and the native probes that look at the screen.
//
// Every measured start carries a token of its own in its environment; its processes (the UI
// process and the web and network processes WebKit spawns) are found by it, as the e2e kit finds a
// desktop's.
import { execFile, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  killProcesses,
  launchApp,
  launchStillPet,
  processesWithEnv,
  seedLocalStorage,
  sleep,
  waitFor,
  waitForWindow,
} from '../../../tests/e2e/lib/index.mjs';

const execFileP = promisify(execFile);
const TOKEN_KEY = 'PELU_BENCH_PROGRAM';

export const TITLES = {
  player: 'Pelu Pet Player',
  native: 'Pelu Bench Native Anchor',
  webkit: 'Pelu Bench WebKit Anchor',
};

// The environment of a start: the desktop's, the profile under `home`, and a fresh token.
export function programEnv(desktop, home) {
  const token = randomUUID();
  const env = { ...desktop.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), [TOKEN_KEY]: token };
  for (const derived of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[derived];
  mkdirSync(env.XDG_DATA_HOME, { recursive: true });
  return { env, token };
}

export const processesOf = (token) => processesWithEnv(`${TOKEN_KEY}=${token}`);

// A started program: its pid, its window once it shows, and an end that takes all its processes.
export function programHandle({ desktop, token, pid, title }) {
  return {
    token,
    pid,
    processes: () => processesOf(token),
    window: () => waitForWindow(desktop.env, { name: `^${title}$`, pid }, 30000),
    async stop() {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
      try {
        await waitFor('the program to end', () => processesOf(token).length === 0, { timeoutMs: 5000 });
      } catch {
        killProcesses(processesOf(token));
        await waitFor('the program to be killed', () => processesOf(token).length === 0);
      }
    },
  };
}

export function startProgram({ desktop, binary, args = [], home, title }) {
  const { env, token } = programEnv(desktop, home);
  const child = spawn(binary, args, { env, stdio: 'ignore' });
  child.on('error', () => {});
  return programHandle({ desktop, token, pid: child.pid, title });
}

// Writes settings and the last pack path into the profile under `home` through the automation
// build, which is the only one a script can reach inside.
export async function seedProfile({ desktop, automation, home, settings, pack }) {
  const items = {};
  if (settings) items['pelu-pet-player.settings.v1'] = JSON.stringify(settings);
  if (pack) items['pelu-pet-player.last-pack-path'] = pack;
  await seedLocalStorage({ desktop, binary: automation, home, items });
}

// Where elements of the page lie in the open panel, relative to the window's corner, as the
// automation build lays them out (the same page in the same window): with no pack at a first
// start, or with `pack` after a right click on the stage.
export async function panelLayout({ desktop, automation, home, pack, selectors }) {
  const app = pack
    ? await launchStillPet({ desktop, binary: automation, home, pack })
    : await launchApp({ desktop, binary: automation, home });
  try {
    if (pack)
      await app.run(
        "document.querySelector('.stage').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))",
      );
    await waitFor('the open panel', () => app.run("return document.querySelector('.panel') !== null"));
    await sleep(500);
    const points = {};
    for (const [name, selector] of Object.entries(selectors)) {
      points[name] = await app.run(
        `
        const { left, top, width, height } = document.querySelector(arguments[0]).getBoundingClientRect();
        return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };`,
        [selector],
      );
    }
    return points;
  } finally {
    await app.closeWindow();
  }
}

export class Probes {
  constructor(bin) {
    this.bin = bin;
  }

  // { updates, seconds }: the window's updates on screen during `seconds`.
  async frames(desktop, windowId, seconds) {
    const { stdout } = await execFileP(join(this.bin, 'pelu-bench-frames'), [String(windowId), String(seconds)], {
      env: desktop.env,
    });
    return JSON.parse(stdout);
  }

  // The watch tool's JSON line; `env` is the environment of a program it starts (--exec).
  async watch(desktop, args, { env = desktop.env } = {}) {
    try {
      const { stdout } = await execFileP(join(this.bin, 'pelu-bench-watch'), args, { env, maxBuffer: 1 << 20 });
      return JSON.parse(stdout);
    } catch (e) {
      if (e.code === 1 && e.stdout) return JSON.parse(e.stdout);
      throw e;
    }
  }
}

// The watch arguments that wait for a look of the screen.
// Within `region` ({x, y, width, height} on the screen) when given.
export const looks = ({ colours, tolerance = 10, minPixels = 150 }, region = null) => [
  ...colours.flatMap((c) => ['--colour', c]),
  '--tolerance',
  String(tolerance),
  '--min-pixels',
  String(minPixels),
  ...(region ? ['--region', `${region.x},${region.y},${region.width},${region.height}`] : []),
];
