// A private X desktop: Xvfb on a free display, openbox, optionally xcompmgr, and a D-Bus session.
// Every process started from here (and everything those start, WebKit's helpers included)
// carries this run's token in its environment, so teardown can find and kill all of them,
// whatever they did to their process group.
import { spawn, execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);
export const SCREEN = { width: 1920, height: 1080 };
const TOKEN_KEY = 'PELU_E2E_RUN';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(what, probe, { timeoutMs = 10000, intervalMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    }
    await sleep(intervalMs);
  }
}

// Processes whose environment holds `entry` ("NAME=value"): this run's descendants, found by what they inherited.
export function processesWithEnv(entry) {
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      const env = readFileSync(`/proc/${name}/environ`, 'latin1').split('\0');
      if (env.includes(entry)) pids.push(Number(name));
    } catch {
      // gone already, or not ours to read
    }
  }
  return pids;
}

const processesWithToken = (token) => processesWithEnv(`${TOKEN_KEY}=${token}`);

export function killProcesses(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // exited meanwhile
    }
  }
}

function startDisplay(env) {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
      '-nolisten', 'tcp', '-noreset'], { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let out = '';
    xvfb.stderr.on('data', (d) => { stderr += d; });
    xvfb.on('error', (e) => reject(new Error(`Xvfb could not start: ${e.message}`)));
    xvfb.on('exit', (code, signal) => reject(new Error(`Xvfb exited (${code ?? signal}) before reporting a display: ${stderr.trim()}`)));
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ xvfb, display: `:${out.trim()}` });
    });
  });
}

// A session bus of our own; whatever it activates (the accessibility bus, say) inherits the run's token.
function startSessionBus(env) {
  return new Promise((resolve, reject) => {
    const bus = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep infinity'],
      { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    bus.on('error', (e) => reject(new Error(`dbus-run-session could not start: ${e.message}`)));
    bus.on('exit', (code, signal) => reject(new Error(`dbus-run-session exited (${code ?? signal}) before giving an address`)));
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        bus.removeAllListeners('exit');
        resolve(out.trim());
      }
    });
  });
}

async function rootProperty(env, name) {
  const { stdout } = await execFileP('xprop', ['-root', name], { env });
  return stdout;
}

// Starts the desktop. Throws (never skips) when any part of it cannot start.
// options.compositor: also run xcompmgr, for tests that look at transparency.
export async function startDesktop({ compositor = false } = {}) {
  const token = randomUUID();
  // A runtime folder of its own: the accessibility bus puts its socket there, and desktops that shared
  // one (under the real home) took each other's bus down, leaving programs stuck registering with it.
  const runtime = mkdtempSync(join(tmpdir(), 'pelu-e2e-runtime-'));
  const baseEnv = { ...process.env, [TOKEN_KEY]: token, XDG_RUNTIME_DIR: runtime };
  delete baseEnv.WAYLAND_DISPLAY;
  const teardown = () => {
    killProcesses(processesWithToken(token));
    rmSync(runtime, { recursive: true, force: true });
  };
  // An interrupted run takes its desktop down too.
  const interrupted = (signal) => {
    teardown();
    process.exit(signal === 'SIGINT' ? 130 : 143);
  };
  const watch = (on) => {
    process[on]('exit', teardown);
    for (const signal of ['SIGINT', 'SIGTERM']) process[on](signal, interrupted);
  };
  watch('on');
  try {
    const { xvfb, display } = await startDisplay(baseEnv);
    xvfb.removeAllListeners('exit');
    const env = { ...baseEnv, DISPLAY: display, GDK_BACKEND: 'x11', DBUS_SESSION_BUS_ADDRESS: await startSessionBus(baseEnv) };
    spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    await waitFor('openbox to manage the screen',
      async () => /window id/.test(await rootProperty(env, '_NET_SUPPORTING_WM_CHECK')));
    if (compositor) {
      spawn('xcompmgr', ['-n'], { env, stdio: 'ignore' });
      await waitFor('xcompmgr to own the compositing selection', () => compositorRunning(env));
    }
    return {
      display,
      env,
      async screenshot(file) {
        await execFileP('import', ['-display', display, '-window', 'root', file], { env });
        return file;
      },
      async stop() {
        teardown();
        watch('removeListener');
        await waitFor('every process of this run to end', () => processesWithToken(token).length === 0);
      },
    };
  } catch (e) {
    teardown();
    throw e;
  }
}

// xcompmgr owns the compositing selection through a 1x1 window of its own name.
async function compositorRunning(env) {
  const { stdout } = await execFileP('xwininfo', ['-root', '-children'], { env });
  return /"xcompmgr"/.test(stdout);
}
