// The few W3C WebDriver calls the tests need, spoken to WebKitWebDriver with Node's fetch.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { waitFor } from './desktop.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Longer than any script timeout below: a driver that never answers is a failure, not a hang.
const CALL_TIMEOUT_MS = 120000;

async function call(base, method, path, body, timeoutMs = CALL_TIMEOUT_MS) {
  const response = await fetch(`${base}${path}`, {
    method,
    signal: AbortSignal.timeout(timeoutMs),
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) {
    const { error, message } = reply.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return reply.value;
}

// Starts a WebKitWebDriver whose browsers inherit `env`, and opens one session on `binary`; or, with
// `target` (the "host:port" of a running program's inspector server), on that program. `setUpMs`
// bounds each call of the set-up, for callers that would rather try again than wait.
export async function openSession({ env, binary, args = [], target, setUpMs = CALL_TIMEOUT_MS }) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...(target ? [`--target=${target}`] : [])], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverErr = '';
  driver.stderr.on('data', (d) => {
    driverErr += d;
  });
  const base = `http://127.0.0.1:${port}`;
  const stopDriver = () => driver.exitCode === null && driver.kill('SIGKILL');
  try {
    await waitFor(
      'WebKitWebDriver to listen',
      async () => (await call(base, 'GET', '/status', undefined, setUpMs)).ready !== undefined,
    );
    const created = await call(
      base,
      'POST',
      '/session',
      {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      },
      setUpMs,
    );
    const path = `/session/${created.sessionId}`;
    await call(base, 'POST', `${path}/timeouts`, { script: 60000, pageLoad: 30000 }, setUpMs);
    return {
      execute: (script, scriptArgs = []) => call(base, 'POST', `${path}/execute/sync`, { script, args: scriptArgs }),
      executeAsync: (script, scriptArgs = []) =>
        call(base, 'POST', `${path}/execute/async`, { script, args: scriptArgs }),
      url: () => call(base, 'GET', `${path}/url`),
      // Every pet's page is a window of the session; the calls above go to the current one.
      windowHandles: () => call(base, 'GET', `${path}/window/handles`),
      windowHandle: () => call(base, 'GET', `${path}/window`),
      switchToWindow: (handle) => call(base, 'POST', `${path}/window`, { handle }),
      navigate: (url) => call(base, 'POST', `${path}/url`, { url }),
      abandon: stopDriver,
    };
  } catch (e) {
    stopDriver();
    throw new Error(`${e.message}${driverErr ? `\nWebKitWebDriver said: ${driverErr.trim()}` : ''}`);
  }
}
