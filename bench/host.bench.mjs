// pelu host bench: figures the host's tests leave to a measurement, printed, never asserted.
//   1. how soon window.label is answered while a maximum pack loads (the window must stay responsive);
//   2. how far a page taking memory while its pack shows grows the web process before the program
//      ends it, and how long until the program is back without that pack (the memory watch's overshoot).
// Runs the automation build on a private desktop (tests/e2e/lib): PELU_APP_AUTOMATION=<binary> node bench/host.bench.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  LAST_PACK_PATH_KEY,
  SETTINGS_KEY,
  STILL_SETTINGS,
  launchApp,
  makeHome,
  removeHome,
  requiredEnv,
  seedLocalStorage,
  startDesktop,
  takeMemoryTwiceWithPackShown,
  writeMaximumPack,
  writePack,
} from '../tests/e2e/lib/index.mjs';

const RUNS = 3;

const binary = requiredEnv('PELU_APP_AUTOMATION');

// In-page: one maximum load, and window.label asked again and again (every 5 ms) until it is answered.
const LABELS_DURING_LOAD = `
  const [path, done] = arguments;
  const post = (cmd, args = {}) => window.webkit.messageHandlers.pelu.postMessage({ cmd, args });
  const latencies = [];
  let loading = true;
  const started = performance.now();
  const load = post('load_pack_from_path', { path }).then(() => performance.now() - started);
  load.finally(() => { loading = false; });
  const ask = async () => {
    while (loading) {
      const at = performance.now();
      await post('window.label');
      latencies.push(performance.now() - at);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  };
  Promise.all([load, ask()]).then(([loadMs]) => done({ loadMs, latencies }));`;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (value) => `${value.toFixed(1)} ms`;

async function responsiveness(desktop) {
  const home = makeHome();
  try {
    const pack = writeMaximumPack(join(home, 'maximum.pelupack.zip'));
    const app = await launchApp({ desktop, binary, home });
    console.log('window.label during a maximum load (192 MiB of sheets):');
    for (let run = 1; run <= RUNS; run++) {
      const { loadMs, latencies } = await app.runAsync(LABELS_DURING_LOAD, [pack]);
      // One request is always asked just before the reply goes out, and waits while the host turns
      // 256 MiB of text into a JavaScript value and WebKit carries it over, then while the page reads it.
      const sorted = [...latencies].sort((a, b) => a - b);
      console.log(
        `  run ${run}: load ${ms(loadMs)}; ${sorted.length} answers, median ${ms(quantile(sorted, 0.5))}, ` +
          `95% ${ms(quantile(sorted, 0.95))}, slowest but one ${ms(sorted.at(-2))}, ` +
          `the one waiting for the reply ${ms(sorted.at(-1))}`,
      );
    }
    await app.closeWindow();
  } finally {
    removeHome(home);
  }
}

// Resident anonymous memory, as the host's own watch reads it (statm: resident less file-backed pages).
const anonymousMib = (pid) => {
  try {
    const [, resident, shared] = readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ').map(Number);
    return ((resident - shared) * 4096) / 1024 ** 2;
  } catch {
    return 0;
  }
};

async function flood(desktop) {
  console.log('a page that takes 32 MiB every 20 ms while its stored pack shows, twice:');
  for (let run = 1; run <= RUNS; run++) {
    const home = makeHome();
    try {
      const pack = writePack(join(home, 'flood.pelupack.zip'), { packageName: 'flood', displayName: '洪水' });
      await seedLocalStorage({
        desktop,
        binary,
        home,
        items: { [SETTINGS_KEY]: JSON.stringify(STILL_SETTINGS), [LAST_PACK_PATH_KEY]: pack },
      });
      const started = Date.now();
      const app = await launchApp({ desktop, binary, home, page: null });
      const peaks = new Map();
      const sampler = setInterval(() => {
        for (const pid of app.webProcesses()) peaks.set(pid, Math.max(peaks.get(pid) ?? 0, anonymousMib(pid)));
      }, 20);
      await takeMemoryTwiceWithPackShown(app);
      const recoveredMs = Date.now() - started;
      clearInterval(sampler);
      const ended = [...peaks.values()].filter((peak) => peak > 512);
      console.log(
        `  run ${run}: back with the notice ${(recoveredMs / 1000).toFixed(1)} s after the start; ` +
          `web processes ended at ${ended.map((peak) => `${peak.toFixed(0)} MiB`).join(', ')} of anonymous memory ` +
          `(sampled every 20 ms; the limit is 1280 MiB)`,
      );
      await app.closeWindow();
    } finally {
      removeHome(home);
    }
  }
}

const desktop = await startDesktop();
try {
  await responsiveness(desktop);
  await flood(desktop);
} finally {
  await desktop.stop();
}
