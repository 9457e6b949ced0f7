// One running instance of the program, started by WebKitWebDriver with its own HOME.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openSession } from './webdriver.mjs';
import { processesWithEnv, waitFor } from './desktop.mjs';
import { waitForWindow } from './x11.mjs';

const RECORD_EXIT = join(dirname(fileURLToPath(import.meta.url)), 'record-exit.sh');
export const TITLE = 'Pelu Pet Player';

export function makeHome() {
  return mkdtempSync(join(tmpdir(), 'pelu-e2e-home-'));
}

export function removeHome(home) {
  rmSync(home, { recursive: true, force: true });
}

// In-page: the bridge call, settled into a plain record because WebDriver cannot carry a rejection.
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.webkit.messageHandlers.pelu.postMessage({ cmd, args }).then(
    (value) => done({ ok: true, value }),
    (e) => done({ ok: false, error: e instanceof Error ? e.message : String(e) }));`;

// Starts `binary` (the automation build) with HOME and XDG_DATA_HOME inside `home`, and `env` on top.
// `page` is the URL prefix the app's document must reach before the app counts as started
// (null: do not wait for any page).
export async function launchApp({
  desktop,
  binary,
  home,
  page = 'pelu://app/',
  title = TITLE,
  args = ['--automation'],
  env: extraEnv = {},
}) {
  const state = mkdtempSync(join(home, 'run-'));
  const env = {
    ...desktop.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    PELU_E2E_APP: binary,
    PELU_E2E_STATE: state,
  };
  for (const derived of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[derived];
  Object.assign(env, extraEnv);
  mkdirSync(env.XDG_DATA_HOME, { recursive: true });
  let session = await openSession({ env, binary: RECORD_EXIT, args });
  try {
    const pid = Number(readFileSync(join(state, 'pid'), 'utf8'));
    const exitFile = join(state, 'exit');
    const stderrFile = join(state, 'stderr');
    if (page !== null) {
      await waitFor(
        `the document at ${page}`,
        async () =>
          (await session.url()).startsWith(page) &&
          // The player draws once it knows which pet it is, a request or two after the document loads.
          (await session.execute(
            "return document.readyState === 'complete' && (!location.href.startsWith('pelu://app/') || document.getElementById('root')?.firstElementChild != null)",
          )),
      );
    }
    const windowId = await waitForWindow(desktop.env, { name: `^${title}$`, pid });
    return {
      get session() {
        return session;
      },
      pid,
      windowId,
      // A session of its own on the running program, for when WebKit has dropped the last one (it
      // does when the page's web process ends); waits for a document of the program's origin and,
      // when given, for `ready` (a script body giving true) in it.
      async reattach({ ready, timeoutMs = 30000 } = {}) {
        const target = readFileSync(`/proc/${pid}/environ`, 'latin1')
          .split('\0')
          .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))
          ?.split('=')[1];
        if (!target) throw new Error('the program has no inspector server to attach to');
        await waitFor(
          `a session on the running program${ready ? ' whose page is ready' : ''}`,
          async () => {
            session.abandon();
            // A program whose page has just ended can leave a new session unanswered; then try again.
            session = await openSession({ env, target, setUpMs: 5000 });
            return (
              (await session.url()).startsWith('pelu://app/') &&
              (await session.execute('return document.readyState')) === 'complete' &&
              (!ready || (await session.execute(ready)))
            );
          },
          { timeoutMs, intervalMs: 250 },
        );
      },
      // Runs a script body in the page (arguments[i]); its `return` value comes back.
      run: (script, scriptArgs) => session.execute(script, scriptArgs),
      // Like run, but the script ends by calling its last argument.
      runAsync: (script, scriptArgs) => session.executeAsync(script, scriptArgs),
      // A bridge request: { ok: true, value } or { ok: false, error: text }.
      invoke: (cmd, args = {}) => session.executeAsync(INVOKE, [cmd, args]),
      // The program's web processes, for tests of what happens when one ends.
      webProcesses: () =>
        processesWithEnv(`PELU_E2E_STATE=${state}`).filter((p) => {
          try {
            return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
          } catch {
            return false;
          }
        }),
      exited: () => existsSync(exitFile),
      // What the program has written to its standard error stream so far.
      stderr: () => (existsSync(stderrFile) ? readFileSync(stderrFile, 'utf8') : ''),
      // The process's exit status once it has ended.
      async exitStatus(timeoutMs = 10000) {
        await waitFor('the program to exit', () => existsSync(exitFile), { timeoutMs });
        return Number(readFileSync(exitFile, 'utf8'));
      },
      // Ends the program as the page's exit button does (ending the WebDriver session leaves the window
      // open); gives the exit status. The driver, left without a browser, goes too.
      async closeWindow() {
        // The reply to this script can lose the race with the closing window; the exit status tells.
        await session
          .execute(`window.webkit.messageHandlers.pelu.postMessage({ cmd: 'window.close', args: {} });`)
          .catch(() => {});
        const status = await this.exitStatus();
        session.abandon();
        return status;
      },
      // Signals the program's main process only; its WebKit helpers are left to notice on their own.
      kill(signal = 'SIGKILL') {
        process.kill(pid, signal);
      },
      // Every process of this start still alive: the program and the helpers it spawned.
      processes: () => processesWithEnv(`PELU_E2E_STATE=${state}`),
    };
  } catch (e) {
    session.abandon();
    throw e;
  }
}

// A path or value the build hands to the tests; missing means a broken test set-up, never a skip.
export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this test through ctest`);
  return value;
}
