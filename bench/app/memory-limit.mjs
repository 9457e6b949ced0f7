#!/usr/bin/env node
// How far past its memory limit the page's web process gets before the host ends it: the page takes
// memory as soon as it shows its stored pack, within the time the host watches closely after a pack
// arrives, at its first and at its second load (a pack's sheets can no longer do it: pack.open refuses
// a sheet that is no still picture); the anonymous memory (resident less shared, what the host's watch
// reads) of each web process is sampled every millisecond until it is gone.
//
//   node bench/app/memory-limit.mjs [BINARY]   BINARY: an automation build (default the build's own)
//   BENCH_RUNS  program starts, two ends each (default 3)
//   PELU_BUILD  the build directory (default build/ of this source tree)
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  LAST_PACK_PATH_KEY,
  launchApp,
  makeHome,
  PACK_SHOWN,
  removeHome,
  seedLocalStorage,
  SETTINGS_KEY,
  startDesktop,
  STILL_SETTINGS,
  takeMemory,
  waitFor,
  writePack,
} from '../../tests/e2e/lib/index.mjs';
import { spread, spreadText } from './lib/figures.mjs';
import { SOURCE } from './lib/setup.mjs';

const LIMIT_MIB = 1280; // PAGE_MEMORY_LIMIT_MIB, src/app/config.hpp
const MIB = 1024 * 1024;
const PAGE = 4096;
const RUNS = Number(process.env.BENCH_RUNS || 3);
const binary =
  process.argv[2] || join(process.env.PELU_BUILD || join(SOURCE, 'build'), 'bin/pelu-pet-player-automation');

const anonymous = (pid) => {
  try {
    const [, resident, shared] = readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ').map(Number);
    return (resident - shared) * PAGE;
  } catch {
    return null;
  }
};
const pause = new Int32Array(new SharedArrayBuffer(4));

// The highest reading of the web process `pid` until it ends (the thread blocks meanwhile).
function peakUntilGone(pid) {
  let peak = 0;
  for (let used; (used = anonymous(pid)) !== null;) {
    peak = Math.max(peak, used);
    Atomics.wait(pause, 0, 0, 1);
  }
  return peak;
}

const desktop = await startDesktop();
const home = makeHome();
const overshoots = [];
try {
  const pack = writePack(join(home, 'flood.pelupack.zip'), { packageName: 'flood', displayName: '洪水' });
  // Each start loads the stored pack again: the notice that leaves it out lasts one start.
  await seedLocalStorage({
    desktop,
    binary,
    home,
    items: { [SETTINGS_KEY]: JSON.stringify(STILL_SETTINGS), [LAST_PACK_PATH_KEY]: pack },
  });
  for (let run = 1; run <= RUNS; run++) {
    const app = await launchApp({ desktop, binary, home, page: null });
    for (let end = 1; end <= 2; end++) {
      await app.reattach({ ready: PACK_SHOWN, timeoutMs: 90000 });
      const seen = new Set(overshoots.map((o) => o.pid));
      const pid = await waitFor('a new web process', () => app.webProcesses().find((p) => !seen.has(p)), {
        timeoutMs: 30000,
        intervalMs: 1,
      });
      await takeMemory(app);
      const peak = peakUntilGone(pid);
      overshoots.push({ pid, mib: peak / MIB - LIMIT_MIB });
      process.stderr.write(`run ${run}, end ${end}: peak ${(peak / MIB).toFixed(0)} MiB\n`);
    }
    await app.reattach({ ready: "return document.querySelector('.error-message') !== null", timeoutMs: 90000 });
    await app.closeWindow();
  }
} finally {
  await desktop.stop();
  removeHome(home);
}
const figures = spread(overshoots.map((o) => o.mib));
console.log(`${existsSync(binary) ? binary : '?'}`);
console.log(
  `past the ${LIMIT_MIB} MiB limit before the end: ${spreadText(figures, 0)} MiB over ${overshoots.length} ends`,
);
