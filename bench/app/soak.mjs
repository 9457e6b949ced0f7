#!/usr/bin/env node
// make soak: SOAK_MINUTES (default 60) of random use of the pet, to see whether its memory stays put.
//
// The automation build with the sample pack, wandering at 100%, driven only by the real pointer:
// clicks, drags, the panel opened and closed, every switch, the speed slider, every choice list and
// trigger, the play buttons, and idle spells in which it wanders, sleeps and plays its triggers.
// The automation build is the one whose page a script can reach, and it counts the page's errors
// (uncaught errors, unhandled rejections, console.error). PSS of all its processes, as it would be
// with nothing else running, is sampled every 30 s; the least-squares slope over the whole soak is
// the growth per hour.
//
//   SOAK_MINUTES  length of the soak (default 60)
//   SOAK_SEED     seed of the random use (default 1)
//   PELU_BUILD    the build directory (default build/ of this source tree)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  center,
  geometry,
  launchApp,
  makeHome,
  pointer,
  removeHome,
  SCREEN,
  seedLocalStorage,
  settledGeometry,
  sleep,
  startDesktop,
  STILL_SETTINGS,
  waitFor,
} from '../../tests/e2e/lib/index.mjs';
import { number, table } from './lib/figures.mjs';
import { pssAlone, pssByKind } from './lib/proc.mjs';
import { buildPaths, SOURCE } from './lib/setup.mjs';

const MINUTES = Number(process.env.SOAK_MINUTES || 60);
const SAMPLE_EVERY_MS = 30000;
const paths = buildPaths(process.env.PELU_BUILD || join(SOURCE, 'build'));
const SETTINGS = { ...STILL_SETTINGS, wander: true, wanderSpeedPercent: 100, sleeping: true, sleepAfterMinutes: 1 };

// A small seeded generator, so that a soak can be run again the same way.
let seed = Number(process.env.SOAK_SEED || 1) >>> 0;
const random = () => {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
};
const pick = (items) => items[Math.floor(random() * items.length)];
const between = (low, high) => low + random() * (high - low);

// In-page: every error the page raises, counted from here on.
const COUNT_ERRORS = `
  window.__soakErrors = [];
  addEventListener('error', (e) => __soakErrors.push(String(e.message)));
  addEventListener('unhandledrejection', (e) => __soakErrors.push(String(e.reason)));
  const consoleError = console.error;
  console.error = (...parts) => { __soakErrors.push(parts.join(' ')); consoleError(...parts); };`;

const desktop = await startDesktop({ compositor: true });
const home = makeHome();
let app;
let sampler;
const samples = [];
const operations = {};
let errors = [];
try {
  await seedLocalStorage({
    desktop,
    binary: paths.automation,
    home,
    items: { 'pelu-pet-player.settings.v1': JSON.stringify(SETTINGS), 'pelu-pet-player.last-pack-path': paths.sample },
  });
  app = await launchApp({ desktop, binary: paths.automation, home });
  await waitFor('the sample pet', () => app.run("return document.querySelector('.sprite-idle') !== null"));
  await app.run(COUNT_ERRORS);

  const exists = (selector) => app.run('return document.querySelector(arguments[0]) !== null', [selector]);
  const count = (selector) => app.run('return document.querySelectorAll(arguments[0]).length', [selector]);
  // The screen point at the centre of the `index`th element matching `selector`, scrolled into view.
  const pointOf = async (selector, index = 0, fraction = 0.5) => {
    const box = await app.run(
      `
      const element = document.querySelectorAll(arguments[0])[arguments[1]];
      element.scrollIntoView({ block: 'nearest' });
      const { left, top, width, height } = element.getBoundingClientRect();
      return { x: left + width * arguments[2], y: top + height / 2 };`,
      [selector, index, fraction],
    );
    const { x, y } = await geometry(desktop.env, app.windowId);
    return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
  };
  const clickOn = async (selector, index = 0, fraction = 0.5) => {
    await pointer.click(desktop.env, await pointOf(selector, index, fraction));
    await sleep(between(150, 600));
  };
  const panelOpen = () => exists('.panel');
  const pet = async () => center(await settledGeometry(desktop.env, app.windowId));

  const PANEL_OPERATIONS = {
    async 'toggle a switch'() {
      const rows = await count('label.setting-row input[type=checkbox]:not(:disabled)');
      if (rows) await clickOn('label.setting-row input[type=checkbox]:not(:disabled)', Math.floor(random() * rows));
    },
    async 'set the speed'() {
      if (await exists('.speed-slider:not(:disabled)')) await clickOn('.speed-slider', 0, between(0.05, 0.95));
    },
    async 'choose from a list'() {
      const lists = await count('button.setting-select:not(:disabled)');
      if (!lists) return;
      await clickOn('button.setting-select:not(:disabled)', Math.floor(random() * lists));
      const options = await count('.setting-select-menu .setting-select-option');
      if (options) await clickOn('.setting-select-menu .setting-select-option', Math.floor(random() * options));
    },
    async 'toggle a click trigger'() {
      const boxes = await count('.action-trigger-row input[type=checkbox]');
      if (boxes) await clickOn('.action-trigger-row input[type=checkbox]', Math.floor(random() * boxes));
    },
    async 'play or stop an action'() {
      const buttons = await count('.action-play-button');
      if (buttons) await clickOn('.action-play-button', Math.floor(random() * buttons));
    },
  };

  // Leaves the panel with wandering on at 100%, as the soak runs between sessions.
  async function restoreWandering() {
    const settings = JSON.parse(await app.run("return localStorage.getItem('pelu-pet-player.settings.v1')"));
    if (!settings.wander) await clickOn('label.setting-row input[type=checkbox]', 0);
    if (Number(settings.wanderSpeedPercent) !== 100) await clickOn('.speed-slider', 0, 0.99);
  }

  const OPERATIONS = {
    async 'click the pet'() {
      await pointer.click(desktop.env, await pet());
      await sleep(between(300, 3000));
    },
    async 'drag the pet'() {
      const from = await pet();
      const dx = Math.round(between(-300, 300));
      const dy = Math.round(between(-200, 200));
      const to = { x: from.x + dx, y: from.y + dy };
      if (to.x < 150 || to.y < 150 || to.x > SCREEN.width - 150 || to.y > SCREEN.height - 150) return;
      await pointer.drag(desktop.env, from, { dx, dy });
      await sleep(between(300, 1500));
    },
    async 'a panel session'() {
      await pointer.click(desktop.env, await pet(), 3);
      await waitFor('the panel', panelOpen);
      await settledGeometry(desktop.env, app.windowId);
      for (let i = Math.floor(between(1, 6)); i > 0; i--) {
        const name = pick(Object.keys(PANEL_OPERATIONS));
        operations[`panel: ${name}`] = (operations[`panel: ${name}`] ?? 0) + 1;
        await PANEL_OPERATIONS[name]();
      }
      await restoreWandering();
      await clickOn(pick(['.panel-heading .icon-button', '.panel-actions .text-button']));
      await waitFor('the panel to close', async () => !(await panelOpen()));
    },
    async 'leave it alone'() {
      await sleep(between(5000, 40000));
    },
  };

  const start = Date.now();
  const end = start + MINUTES * 60000;
  const takeSample = () => {
    const pids = app.processes();
    samples.push({ minutes: (Date.now() - start) / 60000, ...pssAlone(pids), machine: pssByKind(pids).total });
    const last = samples.at(-1);
    process.stderr.write(
      `${number(last.minutes, 1)} min: PSS alone ${number(last.total, 0)} MiB (web ${number(last.web, 0)})\n`,
    );
  };
  takeSample();
  sampler = setInterval(takeSample, SAMPLE_EVERY_MS);
  while (Date.now() < end) {
    if (app.exited()) throw new Error('the program ended during the soak');
    // A panel left open by a failed step is closed before anything else.
    if (await panelOpen()) await clickOn('.panel-heading .icon-button');
    const name = pick([
      'click the pet',
      'click the pet',
      'drag the pet',
      'a panel session',
      'leave it alone',
      'leave it alone',
    ]);
    operations[name] = (operations[name] ?? 0) + 1;
    await OPERATIONS[name]();
  }
  clearInterval(sampler);
  takeSample();
  errors = await app.run('return window.__soakErrors');
} finally {
  clearInterval(sampler);
  await app?.closeWindow().catch(() => app.kill());
  await desktop.stop();
  removeHome(home);
}

// Least squares over all samples, in MiB per hour.
function slope(key) {
  const n = samples.length;
  const mx = samples.reduce((s, p) => s + p.minutes, 0) / n;
  const my = samples.reduce((s, p) => s + p[key], 0) / n;
  const sxy = samples.reduce((s, p) => s + (p.minutes - mx) * (p[key] - my), 0);
  const sxx = samples.reduce((s, p) => s + (p.minutes - mx) ** 2, 0);
  return sxx ? (sxy / sxx) * 60 : 0;
}

const rows = [['PSS alone, MiB', 'first', 'last', 'peak', 'slope MiB/hour']];
for (const key of ['total', 'ui', 'web', 'network', 'machine']) {
  rows.push([
    { total: 'all processes', machine: 'PSS as the machine had it' }[key] ?? key,
    number(samples[0][key], 0),
    number(samples.at(-1)[key], 0),
    number(Math.max(...samples.map((s) => s[key])), 0),
    number(slope(key), 1),
  ]);
}
console.log(`Soak of ${MINUTES} min, ${samples.length} samples of PSS, seed ${process.env.SOAK_SEED || 1}\n`);
console.log(table(rows));
console.log(
  `\nPage errors: ${errors.length}${errors.length ? `\n  ${[...new Set(errors)].slice(0, 10).join('\n  ')}` : ''}`,
);
console.log(
  `Operations: ${Object.entries(operations)
    .map(([k, v]) => `${k} ${v}`)
    .join(', ')}`,
);
const dir = join(paths.work, 'results');
mkdirSync(dir, { recursive: true });
const file = join(dir, `soak-${new Date().toISOString().replaceAll(':', '-').slice(0, 19)}.json`);
writeFileSync(file, JSON.stringify({ minutes: MINUTES, samples, errors, operations }, null, 1));
console.log(`Samples: ${file}`);
