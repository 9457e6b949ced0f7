// What every app benchmark run needs: the build's programs, the packs and their looks on screen.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

// The sample creature's dark green outline, and the panel's background.
export const SAMPLE_LOOK = { colours: ['2b5a3c'], tolerance: 14, minPixels: 150 };
export const PANEL_LOOK = { colours: ['18221c'], tolerance: 3, minPixels: 20000 };

export function buildPaths(buildDir) {
  const build = resolve(buildDir);
  const bin = join(build, 'bin');
  const paths = {
    build,
    bin,
    player: join(bin, 'pelu-pet-player'),
    automation: join(bin, 'pelu-pet-player-automation'),
    cssSprite: join(bin, 'pelu-bench-css-sprite'),
    native: join(bin, 'pelu-bench-anchor-native'),
    webkit: join(bin, 'pelu-bench-anchor-webkit'),
    makePacks: join(bin, 'pelu-bench-make-packs'),
    work: join(build, 'bench-app'),
    sample: join(SOURCE, 'samples/pelu-sample.pelupack.zip'),
  };
  for (const name of ['player', 'automation', 'cssSprite', 'native', 'webkit', 'makePacks']) {
    if (!existsSync(paths[name])) throw new Error(`${paths[name]} is missing: build first (make build)`);
  }
  return paths;
}

// The sample and the generated packs, each with the look of each of its sheets on screen.
export function preparePacks(paths, { generated = true } = {}) {
  mkdirSync(paths.work, { recursive: true });
  const idle = join(paths.work, 'sample-idle.png');
  if (!existsSync(idle))
    writeFileSync(idle, execFileSync('unzip', ['-p', paths.sample, 'sprites/idle.png'], { maxBuffer: 1 << 26 }));
  const manifest = JSON.parse(execFileSync('unzip', ['-p', paths.sample, 'manifest.json'], { encoding: 'utf8' }));
  const packs = {
    sample: {
      name: 'sample',
      path: paths.sample,
      bytes: statSync(paths.sample).size,
      sheetBytes: 0,
      idle: { file: idle, cycleMs: manifest.loop_durations_ms.idle, look: SAMPLE_LOOK },
    },
  };
  if (!generated) return packs;
  const described = join(paths.work, 'packs.json');
  if (!existsSync(described) || statSync(described).mtimeMs < statSync(paths.makePacks).mtimeMs) {
    execFileSync(paths.makePacks, [paths.work], { stdio: 'inherit' });
  }
  for (const [name, pack] of Object.entries(JSON.parse(readFileSync(described, 'utf8')))) {
    const sheet = (s) => ({
      ...s,
      file: s.file,
      cycleMs: s.cycle_ms,
      look: { colours: [s.colour], tolerance: 10, minPixels: 150 },
    });
    const sheets = pack.sheets.map(sheet);
    packs[name] = {
      name,
      path: pack.path,
      bytes: pack.bytes,
      sheetBytes: sheets.reduce((sum, s) => sum + s.bytes, 0),
      idle: sheets.find((s) => s.name === 'idle'),
      dragging: sheets.find((s) => s.name === 'dragging'),
      loopAction: sheets.find((s) => s.kind === 'action' && s.loop),
    };
  }
  return packs;
}

// The whole machine's CPU counters, to tell how busy it was while the benchmark ran.
export function machineSnapshot() {
  const fields = readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).slice(1).map(Number);
  const idle = fields[3] + fields[4];
  const total = fields.slice(0, 8).reduce((a, b) => a + b, 0);
  return { idle, total, at: Date.now() };
}

// Cores busy on average between two snapshots (all processes of the machine, this run included).
export function busyCores(before, after) {
  const total = after.total - before.total;
  return total > 0 ? ((total - (after.idle - before.idle)) / total) * cpus().length : 0;
}
