// A private X desktop: Xvfb on a free display, openbox, optionally xcompmgr, and a D-Bus session.
// Every process started from here (and everything those start, WebKit's helpers included)
// carries this run's token in its environment, so teardown can find and kill all of them,
// whatever they did to their process group.
import { spawn, execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
    const xvfb = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset'],
      { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    let stderr = '';
    let out = '';
    xvfb.stderr.on('data', (d) => {
      stderr += d;
    });
    xvfb.on('error', (e) => reject(new Error(`Xvfb could not start: ${e.message}`)));
    xvfb.on('exit', (code, signal) =>
      reject(new Error(`Xvfb exited (${code ?? signal}) before reporting a display: ${stderr.trim()}`)),
    );
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ xvfb, display: `:${out.trim()}` });
    });
  });
}

// Xvfb's monitors (xrandr --setmonitor) are invisible to GDK; Xorg's dummy driver has real RandR outputs
// (DUMMY0, DUMMY1, …) that xrandr switches on and off, as when a monitor is plugged in or out.
function xorgConfig(width, height) {
  return `Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam ${Math.ceil((width * height * 4) / 1024) + 16384}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${width} ${height}
  EndSubSection
EndSection
`;
}

function startXorg(env, monitors) {
  const dir = mkdtempSync(join(tmpdir(), 'pelu-e2e-xorg-'));
  const config = join(dir, 'xorg.conf');
  mkdirSync(join(dir, 'conf.d'));
  writeFileSync(
    config,
    xorgConfig(
      monitors.reduce((sum, m) => sum + m.width, 0),
      Math.max(...monitors.map((m) => m.height)),
    ),
  );
  return new Promise((resolve, reject) => {
    const xorg = spawn(
      'Xorg',
      [
        '-displayfd',
        '3',
        '-config',
        config,
        '-configdir',
        join(dir, 'conf.d'),
        '-logfile',
        join(dir, 'xorg.log'),
        '-nolisten',
        'tcp',
        '-noreset',
      ],
      { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    let stderr = '';
    let out = '';
    xorg.stderr.on('data', (d) => {
      stderr += d;
    });
    xorg.on('error', (e) => reject(new Error(`Xorg could not start: ${e.message}`)));
    xorg.on('exit', (code, signal) => {
      let log = '';
      try {
        log = readFileSync(join(dir, 'xorg.log'), 'utf8')
          .split('\n')
          .filter((l) => l.includes('(EE)'))
          .join('\n');
      } catch {}
      reject(
        new Error(
          `Xorg exited (${code ?? signal}) before reporting a display: ${stderr.trim().split('\n').slice(-3).join(' ')} ${log}`,
        ),
      );
    });
    xorg.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n'))
        resolve({
          xvfb: xorg,
          display: `:${out.trim()}`,
          cleanup: () => rmSync(dir, { recursive: true, force: true }),
        });
    });
  });
}

// Lays the outputs out left to right, DUMMY0 primary; a monitor without a size is switched off.
async function layOutMonitors(env, monitors) {
  let x = 0;
  for (const [i, monitor] of monitors.entries()) {
    const output = `DUMMY${i}`;
    const mode = `${monitor.width}x${monitor.height}`;
    await execFileP('xrandr', ['--addmode', output, mode], { env }).catch(() => {});
    await execFileP(
      'xrandr',
      ['--output', output, '--mode', mode, '--pos', `${x}x0`, ...(i === 0 ? ['--primary'] : [])],
      { env },
    );
    x += monitor.width;
  }
  await pollOutputs(env);
}

// An output switched on is missing from the current configuration that GDK reads until a client polls
// the outputs, as a plain xrandr query does.
const pollOutputs = (env) => execFileP('xrandr', [], { env });

// A session bus of our own; whatever it activates (the accessibility bus, say) inherits the run's token.
function startSessionBus(env) {
  return new Promise((resolve, reject) => {
    const bus = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep infinity'], {
      env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    bus.on('error', (e) => reject(new Error(`dbus-run-session could not start: ${e.message}`)));
    bus.on('exit', (code, signal) =>
      reject(new Error(`dbus-run-session exited (${code ?? signal}) before giving an address`)),
    );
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
// options.monitors: [{ width, height }, …] side by side on Xorg's dummy driver instead of one Xvfb screen;
// desktop.xrandr(args) then changes them (an output off: ['--output', 'DUMMY1', '--off']).
export async function startDesktop({ compositor = false, monitors = null } = {}) {
  const token = randomUUID();
  // A runtime folder of its own: the accessibility bus puts its socket there, and desktops that shared
  // one (under the real home) took each other's bus down, leaving programs stuck registering with it.
  const runtime = mkdtempSync(join(tmpdir(), 'pelu-e2e-runtime-'));
  const baseEnv = { ...process.env, [TOKEN_KEY]: token, XDG_RUNTIME_DIR: runtime };
  delete baseEnv.WAYLAND_DISPLAY;
  const cleanups = [];
  const teardown = () => {
    killProcesses(processesWithToken(token));
    for (const cleanup of cleanups.splice(0)) cleanup();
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
    const {
      xvfb,
      display,
      cleanup = () => {},
    } = monitors ? await startXorg(baseEnv, monitors) : await startDisplay(baseEnv);
    xvfb.removeAllListeners('exit');
    cleanups.push(cleanup);
    const env = {
      ...baseEnv,
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      DBUS_SESSION_BUS_ADDRESS: await startSessionBus(baseEnv),
    };
    if (monitors) await layOutMonitors(env, monitors);
    spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    await waitFor('openbox to manage the screen', async () =>
      /window id/.test(await rootProperty(env, '_NET_SUPPORTING_WM_CHECK')),
    );
    if (compositor) {
      spawn('xcompmgr', ['-n'], { env, stdio: 'ignore' });
      await waitFor('xcompmgr to own the compositing selection', () => compositorRunning(env));
    }
    return {
      display,
      env,
      async xrandr(args) {
        await execFileP('xrandr', args, { env });
        await pollOutputs(env);
      },
      async screenshot(file) {
        await execFileP('import', ['-display', display, '-window', 'root', file], { env });
        return file;
      },
      // What the screen shows in the box: 8-bit RGB, rows top to bottom.
      async pixels({ x, y, width, height }) {
        const crop = `${width}x${height}+${x}+${y}`;
        const args = ['-display', display, '-window', 'root', '-crop', crop, '-depth', '8', 'rgb:-'];
        const { stdout } = await execFileP('import', args, {
          env,
          encoding: 'buffer',
          maxBuffer: Math.max(1 << 20, width * height * 3 * 2),
        });
        return stdout;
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
