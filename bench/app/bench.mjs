#!/usr/bin/env node
// make bench-app: what the pet costs a desktop, measured on the program users run.
//
// Each figure comes from the user build on a desktop of its own (Xvfb, openbox, xcompmgr), its
// profile written beforehand through the automation build, and is the median of BENCH_RUNS runs
// (min and max beside it). Beside every steady figure stand its ratios to two anchors running at the
// same time on the same desktop: a native GTK + cairo window stepping the same sheet (the floor), and
// a bare web view set up as the program's showing only the same CSS sprite. The steady states are
// measured twice where the character shows: with the host drawing it, as users run the program, and
// with the page's own CSS sprite (the build that does not offer `sprite.*`, as against a host of the
// base contract).
//
//   BENCH_SECONDS         length of each steady-state measurement (default 60)
//   BENCH_RUNS            runs of each figure (default 3)
//   BENCH_SETTLE_SECONDS  wait between reaching a state and measuring it (default 5)
//   BENCH_ONLY            some of: states, cold, import, changes, pets (comma-separated; default all)
//   BENCH_STATES          only the states whose names begin with one of these (comma-separated)
//   PELU_BUILD            the build directory (default build/ of this source tree)
//   --smoke               one short run of one state, one anchor, one cold start and two pets: checks
//                         the harness
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  center,
  geometry,
  keyboard,
  makeHome,
  pointer,
  removeHome,
  seedPets,
  settledGeometry,
  sleep,
  startDesktop,
  startStatusArea,
  STILL_SETTINGS,
  waitFor,
  waitForWindow,
} from '../../tests/e2e/lib/index.mjs';
import { number, ratioText, spread, spreadText, table } from './lib/figures.mjs';
import { cpuBetween, cpuSnapshot, pssAlone, pssByKind } from './lib/proc.mjs';
import {
  looks,
  panelLayout,
  programEnv,
  programHandle,
  Probes,
  seedProfile,
  startProgram,
  TITLES,
} from './lib/program.mjs';
import { buildPaths, busyCores, machineSnapshot, PANEL_LOOK, preparePacks, SAMPLE_LOOK, SOURCE } from './lib/setup.mjs';

const smoke = process.argv.includes('--smoke');
const env = (name, fallback) => (process.env[name] ? Number(process.env[name]) : fallback);
const SECONDS = smoke ? 3 : env('BENCH_SECONDS', 60);
const RUNS = smoke ? 1 : env('BENCH_RUNS', 3);
const SETTLE_MS = (smoke ? 1 : env('BENCH_SETTLE_SECONDS', 5)) * 1000;
const SECTIONS = new Set((process.env.BENCH_ONLY || 'states,cold,import,changes,pets').split(','));
// What a drag waits after the last move before it counts as over, by the page's own rule.
const DRAG_SETTLE_MS = 220;
// The probe's press-drag moves 5 px at once, within the page's drag threshold, and past it one step
// (40 ms) later: the drag, and the sheet change, can begin only then.
const DRAG_THRESHOLD_STEP_MS = 40;

const paths = buildPaths(process.env.PELU_BUILD || join(SOURCE, 'build'));
const packs = preparePacks(paths, { generated: !smoke && (SECTIONS.has('import') || SECTIONS.has('changes')) });
const probes = new Probes(paths.bin);
const sample = packs.sample;
const progress = (text) => process.stderr.write(`${new Date().toISOString().slice(11, 19)} ${text}\n`);

async function waitLook(desktop, look, timeoutMs = 30000, region = null) {
  const seen = await probes.watch(desktop, [...looks(look, region), '--timeout', String(timeoutMs)]);
  if (seen.ms === null) throw new Error(`the screen never showed ${look.colours.join(', ')}`);
}

async function timed(desktop, look, trigger, extra = []) {
  const seen = await probes.watch(desktop, [...looks(look), '--timeout', '60000', ...trigger, ...extra]);
  if (seen.ms === null) {
    const shot = await desktop.screenshot(join(paths.work, 'missed-look.png'));
    throw new Error(`no ${look.colours.join(', ')} on screen after ${trigger.join(' ')} (the screen then: ${shot})`);
  }
  return seen;
}

// CPU over every process of each program, measured over the same seconds, their PSS, and their
// windows' updates on screen.
async function measure(desktop, started) {
  const before = started.map(({ app }) => cpuSnapshot(app.processes()));
  const start = performance.now();
  const frames = await Promise.all(started.map(({ windowId }) => probes.frames(desktop, windowId, SECONDS)));
  const after = started.map(({ app }) => cpuSnapshot(app.processes()));
  const wall = (performance.now() - start) / 1000;
  return started.map(({ app }, i) => ({
    cpu: (cpuBetween(before[i], after[i]) / wall) * 100,
    pss: pssByKind(app.processes()),
    alone: pssAlone(app.processes()),
    fps: frames[i].updates / frames[i].seconds,
  }));
}

const clickPet = async (desktop, windowId, button) =>
  pointer.click(desktop.env, center(await settledGeometry(desktop.env, windowId)), button);

// The program's states, each from a fresh start with its profile seeded. `enter` brings the
// started pet into the state.
const STATES = [
  // No character to draw: measured with the host's build alone.
  { name: 'first start, panel without a pack', ready: PANEL_LOOK, noSprite: true },
  { name: 'idle pet, panel closed', settings: STILL_SETTINGS },
  {
    name: 'asleep',
    // Asleep three seconds after the start instead of after a minute.
    settings: { ...STILL_SETTINGS, sleeping: true, sleepAfterMinutes: 0.05 },
    enter: () => sleep(4000),
  },
  { name: 'wandering at 100%', settings: { ...STILL_SETTINGS, wander: true, wanderSpeedPercent: 100 } },
  {
    name: 'panel open with the sample',
    settings: STILL_SETTINGS,
    async enter(desktop, windowId) {
      await clickPet(desktop, windowId, 3);
      await waitLook(desktop, PANEL_LOOK);
    },
  },
  {
    name: 'a loop action playing',
    settings: { ...STILL_SETTINGS, actionTriggers: { dance: { onClick: true } } },
    enter: (desktop, windowId) => clickPet(desktop, windowId, 1),
  },
  {
    name: 'hidden from the status-area menu',
    settings: STILL_SETTINGS,
    statusArea: true,
    noSprite: true,
    async enter(desktop, windowId, area) {
      await area.click('隱藏角色');
      await waitFor('the window to be unmapped', async () => (await mapState(desktop, windowId)) === 'IsUnMapped');
    },
  },
];

async function mapState(desktop, windowId) {
  const { stdout } = await promisify(execFile)('xwininfo', ['-id', String(windowId)], { env: desktop.env });
  return /Map State: (\w+)/.exec(stdout)[1];
}

// Low on the left, clear of where the pet's window opens (the middle of the screen) and of the rows
// of several pets.
const ANCHORS = [
  { name: 'native', binary: paths.native, title: TITLES.native, at: { x: 40, y: 820 } },
  { name: 'webkit', binary: paths.webkit, title: TITLES.webkit, at: { x: 340, y: 820 } },
];

// The program users run, which draws the character itself, and the build that leaves it to the page.
const PROGRAMS = [
  { name: 'host draws the sprite', binary: paths.player, suffix: '' },
  { name: 'CSS sprite', binary: paths.cssSprite, suffix: ' — CSS sprite' },
];

const regionOf = async (desktop, windowId) => settledGeometry(desktop.env, windowId);

// The anchors, started and showing their sheet; `stop` ends them.
async function startAnchors(desktop, anchors) {
  const started = [];
  const stop = () => Promise.all(started.map(async ({ app, home }) => (await app.stop(), removeHome(home))));
  try {
    for (const anchor of anchors) {
      const home = makeHome();
      const app = startProgram({
        desktop,
        binary: anchor.binary,
        args: ['--at', `${anchor.at.x},${anchor.at.y}`, sample.idle.file, String(sample.idle.cycleMs)],
        home,
        title: anchor.title,
      });
      started.push({ app, home });
      const windowId = await app.window();
      Object.assign(started.at(-1), { windowId, name: anchor.name });
      await waitLook(desktop, SAMPLE_LOOK, 30000, await regionOf(desktop, windowId));
    }
  } catch (e) {
    await stop();
    throw e;
  }
  return { started, stop };
}

// One state of `program`, measured together with the anchors, which run beside it the whole time.
async function steadyState(desktop, state, program, anchors) {
  const home = makeHome();
  // A status area of the desktop's own, which the program's icon registers with.
  const area = state.statusArea ? await startStatusArea(desktop) : null;
  const beside = await startAnchors(desktop, anchors);
  try {
    if (state.settings)
      await seedProfile({ desktop, automation: paths.automation, home, settings: state.settings, pack: sample.path });
    const seeded = area?.registrations.length ?? 0;
    const app = startProgram({ desktop, binary: program.binary, home, title: TITLES.player });
    try {
      const windowId = await app.window();
      await waitLook(desktop, state.ready ?? SAMPLE_LOOK, 30000, await regionOf(desktop, windowId));
      if (area) await waitFor("the program's status icon", () => area.registrations.length > seeded);
      await state.enter?.(desktop, windowId, area);
      await sleep(SETTLE_MS);
      const [measured, ...besides] = await measure(desktop, [{ app, windowId }, ...beside.started]);
      return { ...measured, anchors: Object.fromEntries(beside.started.map(({ name }, i) => [name, besides[i]])) };
    } finally {
      await app.stop();
    }
  } finally {
    await beside.stop();
    area?.stop();
    removeHome(home);
  }
}

// From the exec to the first frame on screen, the watch tool starting the program itself.
async function coldStart(desktop, { binary, args = [], title, look, home }) {
  const { env: programEnvironment, token } = programEnv(desktop, home);
  const seen = await probes.watch(desktop, [...looks(look), '--timeout', '60000', '--exec', binary, ...args], {
    env: programEnvironment,
  });
  await programHandle({ desktop, token, pid: seen.pid, title }).stop();
  if (seen.ms === null) throw new Error(`${binary} showed no first frame`);
  return seen.ms;
}

// The highest PSS of each kind of process while `work` runs, sampled every 50 ms.
async function peakMemory(app, work) {
  const peak = { total: 0, ui: 0, web: 0, network: 0 };
  const sample = () => {
    for (const [kind, mib] of Object.entries(pssByKind(app.processes()))) peak[kind] = Math.max(peak[kind], mib);
  };
  const timer = setInterval(sample, 50);
  try {
    return { result: await work(), peak };
  } finally {
    clearInterval(timer);
    sample();
  }
}

// A first start, the panel's import button, the path typed into the file dialog; the clock starts
// at Return.
async function importRun(desktop, layout, pack) {
  const home = makeHome();
  const app = startProgram({ desktop, binary: paths.player, home, title: TITLES.player });
  try {
    const petWindow = await app.window();
    await waitLook(desktop, PANEL_LOOK);
    await sleep(1000);
    const corner = await geometry(desktop.env, petWindow);
    await pointer.click(desktop.env, { x: corner.x + layout.import.x, y: corner.y + layout.import.y });
    const dialog = await waitForWindow(desktop.env, { name: '^匯入 PeluPack$' });
    await sleep(700);
    await keyboard.press(desktop.env, 'ctrl+l');
    await sleep(300);
    await promisify(execFile)('xdotool', ['type', '--delay', '2', pack.path], { env: desktop.env });
    await sleep(700);
    const { result, peak } = await peakMemory(app, () =>
      timed(
        desktop,
        pack.idle.look,
        ['--key', 'Return'],
        ['--vanish', String(dialog), '--ping', String(petWindow), '--linger', '1500'],
      ),
    );
    return { firstFrame: result.ms, dialogGone: result.vanish_ms, unanswered: result.longest_unanswered_ms, peak };
  } finally {
    await app.stop();
    removeHome(home);
  }
}

// Sheet changes of a started pet under real input, each timed from the input to the new sheet.
async function changesRun(desktop, layout, pack) {
  const home = makeHome();
  try {
    await seedProfile({
      desktop,
      automation: paths.automation,
      home,
      pack: pack.path,
      settings: { ...STILL_SETTINGS, actionTriggers: { [pack.loopAction.name]: { onClick: true } } },
    });
    const app = startProgram({ desktop, binary: paths.player, home, title: TITLES.player });
    try {
      const windowId = await app.window();
      await waitLook(desktop, pack.idle.look, 120000);
      await sleep(2000);
      const at = async () => {
        const { x, y } = center(await settledGeometry(desktop.env, windowId));
        return `${x},${y}`;
      };
      const times = {};
      times['idle → loop action (click)'] = (
        await timed(desktop, pack.loopAction.look, ['--click', `${await at()},1`])
      ).ms;
      await sleep(1000);
      times['loop action → idle (click)'] = (await timed(desktop, pack.idle.look, ['--click', `${await at()},1`])).ms;
      await sleep(1000);
      times['idle → dragging (from the move past the threshold)'] =
        (await timed(desktop, pack.dragging.look, ['--press-drag', `${await at()},40,30`])).ms - DRAG_THRESHOLD_STEP_MS;
      times['dragging → idle (release, less the 220 ms rule)'] =
        (await timed(desktop, pack.idle.look, ['--release'])).ms - DRAG_SETTLE_MS;
      await sleep(1000);
      times['panel opens (right click)'] = (await timed(desktop, PANEL_LOOK, ['--click', `${await at()},3`])).ms;
      await sleep(1000);
      const open = await settledGeometry(desktop.env, windowId);
      const stage = `${open.x + layout.stage.x},${open.y + layout.stage.y}`;
      times['panel closes (right click)'] = (
        await timed(desktop, PANEL_LOOK, ['--click', `${stage},3`], ['--absent'])
      ).ms;
      return times;
    } finally {
      await app.stop();
    }
  } finally {
    removeHome(home);
  }
}

// The anchors' sheet change: a click shows the pack's loop action sheet, the next the idle sheet.
async function anchorChangesRun(desktop, anchor, pack) {
  const home = makeHome();
  const args = [pack.idle.file, String(pack.idle.cycleMs), pack.loopAction.file, String(pack.loopAction.cycleMs)];
  const app = startProgram({ desktop, binary: anchor.binary, args, home, title: anchor.title });
  try {
    const windowId = await app.window();
    await waitLook(desktop, pack.idle.look, 120000);
    await sleep(1000);
    const at = center(await geometry(desktop.env, windowId));
    const there = (await timed(desktop, pack.loopAction.look, ['--click', `${at.x},${at.y},1`])).ms;
    await sleep(1000);
    const back = (await timed(desktop, pack.idle.look, ['--click', `${at.x},${at.y},1`])).ms;
    return [there, back];
  } finally {
    await app.stop();
    removeHome(home);
  }
}

// Several idle pets of the sample in one program, four to a row, clear of each other.
const PET_COUNTS = [1, 2, 4, 8];
const COMPACT = 224;
const petPlace = (i) => ({ x: 96 + (i % 4) * 400, y: 120 + Math.floor(i / 4) * 440 });

// From the exec to every pet's first frame, each in its own window's place; then the idle pets' cost,
// with the native anchor running beside them.
async function petsRun(desktop, count) {
  const home = makeHome();
  const beside = await startAnchors(desktop, [ANCHORS[0]]);
  try {
    const places = Array.from({ length: count }, (_, i) => petPlace(i));
    await seedPets({ desktop, binary: paths.automation, home, pack: sample.path, places });
    const { env: programEnvironment, token } = programEnv(desktop, home);
    const regions = places.flatMap(({ x, y }) => ['--region', `${x},${y},${COMPACT},${COMPACT}`]);
    const seen = await probes.watch(
      desktop,
      [...looks(SAMPLE_LOOK), ...regions, '--timeout', '60000', '--exec', paths.player],
      { env: programEnvironment },
    );
    const app = programHandle({ desktop, token, pid: seen.pid, title: TITLES.player });
    try {
      if (seen.ms === null) throw new Error(`not every one of ${count} pets showed its first frame`);
      const windowId = await app.window();
      await sleep(SETTLE_MS);
      const [measured, native] = await measure(desktop, [{ app, windowId }, ...beside.started]);
      return { firstFrames: seen.ms, ...measured, anchors: { native } };
    } finally {
      await app.stop();
    }
  } finally {
    await beside.stop();
    removeHome(home);
  }
}

// Every run's figures, written again after each one, so that a run that fails keeps the others.
const resultsFile = join(paths.work, 'results', `${new Date().toISOString().replaceAll(':', '-').slice(0, 19)}.json`);

async function runAll(desktop) {
  const results = { states: {}, anchors: {}, cold: {}, imports: {}, changes: {}, anchorChanges: {}, pets: {} };
  const push = (group, name, value) => {
    (group[name] ??= []).push(value);
    if (!smoke) writeFileSync(resultsFile, JSON.stringify({ seconds: SECONDS, runs: RUNS, results }, null, 1));
  };
  const layout = {
    ...(await panelLayout({
      desktop,
      automation: paths.automation,
      home: makeHome(),
      selectors: { import: '.empty-state .primary-button' },
    })),
    ...(await panelLayout({
      desktop,
      automation: paths.automation,
      home: makeHome(),
      pack: sample.path,
      selectors: { stage: '.stage' },
    })),
  };
  const chosen = process.env.BENCH_STATES?.split(',');
  const states = smoke
    ? [STATES[1]]
    : STATES.filter((s) => !chosen || chosen.some((prefix) => s.name.startsWith(prefix)));
  const programs = smoke ? [PROGRAMS[0]] : PROGRAMS;
  for (let run = 1; run <= RUNS; run++) {
    if (SECTIONS.has('states')) {
      for (const state of states)
        for (const program of programs.filter((p) => !state.noSprite || p === PROGRAMS[0])) {
          const name = state.name + program.suffix;
          progress(`run ${run}/${RUNS}: ${name}, with the anchors`);
          const measured = await steadyState(desktop, state, program, ANCHORS);
          push(results.states, name, measured);
          for (const [anchor, figures] of Object.entries(measured.anchors)) push(results.anchors, anchor, figures);
        }
    }
    if (SECTIONS.has('cold')) {
      progress(`run ${run}/${RUNS}: cold starts`);
      const home = makeHome();
      await seedProfile({ desktop, automation: paths.automation, home, settings: STILL_SETTINGS, pack: sample.path });
      push(
        results.cold,
        'player',
        await coldStart(desktop, { binary: paths.player, title: TITLES.player, look: SAMPLE_LOOK, home }),
      );
      if (!smoke)
        push(
          results.cold,
          `player${PROGRAMS[1].suffix}`,
          await coldStart(desktop, { binary: paths.cssSprite, title: TITLES.player, look: SAMPLE_LOOK, home }),
        );
      removeHome(home);
      for (const anchor of smoke ? [ANCHORS[0]] : ANCHORS) {
        const anchorHome = makeHome();
        push(
          results.cold,
          anchor.name,
          await coldStart(desktop, {
            binary: anchor.binary,
            args: [sample.idle.file, String(sample.idle.cycleMs)],
            title: anchor.title,
            look: SAMPLE_LOOK,
            home: anchorHome,
          }),
        );
        removeHome(anchorHome);
      }
    }
    if (SECTIONS.has('pets')) {
      for (const count of smoke ? [2] : PET_COUNTS) {
        progress(`run ${run}/${RUNS}: ${count} idle pets`);
        const measured = await petsRun(desktop, count);
        push(results.pets, count, measured);
        // Each extra pet's cost is set against the native anchor's of the same runs.
        push(results.anchors, 'native', measured.anchors.native);
      }
    }
    if (SECTIONS.has('import') && !smoke) {
      for (const pack of [packs.sample, packs.big, packs.max]) {
        progress(`run ${run}/${RUNS}: import of the ${pack.name} pack`);
        push(results.imports, pack.name, await importRun(desktop, layout, pack));
      }
    }
    if (SECTIONS.has('changes') && !smoke) {
      for (const pack of [packs.big, packs.max]) {
        progress(`run ${run}/${RUNS}: state changes with the ${pack.name} pack`);
        push(results.changes, pack.name, await changesRun(desktop, layout, pack));
        for (const anchor of ANCHORS)
          push(results.anchorChanges, `${anchor.name} ${pack.name}`, await anchorChangesRun(desktop, anchor, pack));
      }
    }
  }
  return results;
}

// N idle pets against one: what each pet beyond the first adds, and that against the native anchor's
// own cost (the floor of drawing a pet at all).
function petsReport(results) {
  const native = spread((results.anchors.native ?? []).map((r) => r.cpu));
  const one = results.pets[1] ?? [];
  const median = (runs, pick) => spread(runs.map(pick)).median;
  const rows = [
    [
      'pets',
      'CPU, %',
      'CPU per extra pet',
      '× native',
      'PSS alone, MiB',
      'PSS per extra pet',
      'start → every first frame, ms',
    ],
  ];
  for (const count of PET_COUNTS) {
    const runs = results.pets[count];
    if (!runs) continue;
    const cpu = spread(runs.map((r) => r.cpu));
    const pss = spread(runs.map((r) => r.alone.total));
    const extra = (pick) => (count > 1 && one.length ? (median(runs, pick) - median(one, pick)) / (count - 1) : null);
    const cpuExtra = extra((r) => r.cpu);
    const pssExtra = extra((r) => r.alone.total);
    rows.push([
      String(count),
      spreadText(cpu, 2),
      cpuExtra === null ? '' : number(cpuExtra, 2),
      cpuExtra === null || !native?.median ? '' : number(cpuExtra / native.median),
      spreadText(pss, 0),
      pssExtra === null ? '' : number(pssExtra, 1),
      spreadText(spread(runs.map((r) => r.firstFrames)), 0),
    ]);
  }
  return [
    `Idle pets of the sample in one program: median (min–max) of ${RUNS} run(s); per extra pet from the medians, against the native anchor's ${spreadText(native, 2)} %`,
    '',
    table(rows),
  ].join('\n');
}

const STATE_NAMES = STATES.flatMap((state) =>
  PROGRAMS.filter((p) => !state.noSprite || p === PROGRAMS[0]).map((p) => state.name + p.suffix),
);

function report(results, machine) {
  const lines = [];
  // A state's ratio is the median of its runs' ratios, each to the anchors measured beside that run.
  const steadyRows = (pick, places) => {
    const row = (name, runs, beside) => {
      const s = spread(runs.map(pick));
      const ratio = (anchor) => {
        const r = beside && spread(runs.map((run) => pick(run) / pick(run.anchors[anchor])));
        return r ? `×${number(r.median)}` : '';
      };
      return [name, spreadText(s, places), ratio('native'), ratio('webkit')];
    };
    return [
      ...STATE_NAMES.map((name) => row(name, results.states[name] ?? [], true)),
      ...ANCHORS.map((anchor) => row(`anchor: ${anchor.name}`, results.anchors[anchor.name] ?? [], false)),
    ].filter(([, value]) => value !== '—');
  };
  if (Object.keys(results.states).length) {
    lines.push(
      `Steady states: median (min–max) of ${RUNS} run(s) of ${SECONDS} s, each with both anchors running beside ` +
        "it; ratios: the median of each run's ratio to the anchors beside it",
      '',
    );
    lines.push(table([['CPU, % of one core', 'all processes', '×native', '×webkit'], ...steadyRows((r) => r.cpu)]), '');
    lines.push(
      table([['PSS alone, MiB', 'all processes', '×native', '×webkit'], ...steadyRows((r) => r.alone.total, 0)]),
      '',
    );
    const parts = [
      ['PSS alone by process, MiB', 'UI', 'web', 'network', 'PSS as the machine has it'],
      ...[
        ...STATE_NAMES.map((name) => [name, results.states[name]]),
        ...ANCHORS.map((a) => [`anchor: ${a.name}`, results.anchors[a.name]]),
      ]
        .filter(([, runs]) => runs)
        .map(([name, runs]) => [
          name,
          ...['ui', 'web', 'network'].map((k) => spreadText(spread(runs.map((r) => r.alone[k])), 0)),
          spreadText(spread(runs.map((r) => r.pss.total)), 0),
        ]),
    ];
    lines.push(table(parts), '');
    lines.push(
      table([['updates on screen per second', 'window', '×native', '×webkit'], ...steadyRows((r) => r.fps)]),
      '',
    );
  }
  const coldNative = spread(results.cold.native ?? []);
  const coldWebkit = spread(results.cold.webkit ?? []);
  const latencyRows = [];
  const latency = (name, values) => {
    const s = spread(values);
    latencyRows.push([name, spreadText(s, 0), ratioText(s, coldNative), ratioText(s, coldWebkit)]);
  };
  if (results.cold.player) {
    latency('cold start → first frame, sample', results.cold.player);
    const css = results.cold[`player${PROGRAMS[1].suffix}`];
    if (css) latency(`cold start → first frame, sample${PROGRAMS[1].suffix}`, css);
    for (const anchor of ANCHORS)
      if (results.cold[anchor.name])
        latency(`anchor: ${anchor.name}, cold start → first frame`, results.cold[anchor.name]);
  }
  for (const [name, runs] of Object.entries(results.imports)) {
    latency(
      `import → first frame, ${name} (from Return)`,
      runs.map((r) => r.firstFrame),
    );
    latency(
      `  of it until the dialog is gone`,
      runs.map((r) => r.dialogGone),
    );
    latency(
      `  longest wait for the window to answer`,
      runs.map((r) => r.unanswered),
    );
  }
  if (latencyRows.length) {
    lines.push("Latencies, ms: median (min–max); ratios to the anchors' cold start → first frame", '');
    lines.push(table([['', 'ms', '×native', '×webkit'], ...latencyRows]), '');
  }
  if (Object.keys(results.imports).length) {
    const rows = [['peak PSS during the import, MiB', 'UI', 'web', 'network', 'all', 'sheets', 'largest ÷ sheets']];
    for (const [name, runs] of Object.entries(results.imports)) {
      const pack = packs[name];
      const sheets = pack.sheetBytes / 2 ** 20;
      const peak = (kind) => spread(runs.map((r) => r.peak[kind]));
      const largest = Math.max(...['ui', 'web', 'network'].map((k) => peak(k).median));
      rows.push([
        name,
        ...['ui', 'web', 'network', 'total'].map((k) => spreadText(peak(k), 0)),
        number(sheets, 0),
        sheets ? number(largest / sheets) : '—',
      ]);
    }
    lines.push(table(rows), '');
  }
  for (const [name, runs] of Object.entries(results.changes)) {
    const native = spread((results.anchorChanges[`native ${name}`] ?? []).flat());
    const webkit = spread((results.anchorChanges[`webkit ${name}`] ?? []).flat());
    lines.push(
      `State changes with the ${name} pack, ms from the input to the new sheet on screen; ratios to the anchors' sheet change`,
      '',
    );
    const rows = [['', 'ms', '×native', '×webkit']];
    for (const change of Object.keys(runs[0])) {
      const s = spread(runs.map((r) => r[change]));
      rows.push([change, spreadText(s, 0), ratioText(s, native), ratioText(s, webkit)]);
    }
    const slowest = spread(runs.map((r) => Math.max(...Object.values(r))));
    rows.push(['slowest of them', spreadText(slowest, 0), ratioText(slowest, native), ratioText(slowest, webkit)]);
    rows.push(['anchor: native sheet change', spreadText(native, 0), '', '']);
    rows.push(['anchor: webkit sheet change', spreadText(webkit, 0), '', '']);
    lines.push(table(rows), '');
  }
  if (Object.keys(results.pets).length) lines.push(petsReport(results), '');
  lines.push(
    `Machine: ${number(machine.busy, 1)} of ${machine.cores} cores busy on average during the run (this benchmark included); load average ${machine.load}`,
  );
  return lines.join('\n');
}

mkdirSync(join(paths.work, 'results'), { recursive: true });
const desktop = await startDesktop({ compositor: true });
const before = machineSnapshot();
let results;
try {
  results = await runAll(desktop);
} finally {
  await desktop.stop();
}
const machine = {
  busy: busyCores(before, machineSnapshot()),
  cores: cpus().length,
  load: readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' '),
};
const text = report(results, machine);
console.log(text);
if (!smoke) {
  writeFileSync(resultsFile, JSON.stringify({ seconds: SECONDS, runs: RUNS, machine, results }, null, 1));
  console.log(`\nEvery run's figures: ${resultsFile}`);
}
