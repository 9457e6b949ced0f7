// The character the host draws, on the screen of the real program: each frame as the page's CSS sprite
// draws the same sheet at the same moment (the shadow included), at scale 1 and 2, for a loop, a
// mirrored walk and a one-shot that keeps its last frame; and when the frames start again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import {
  distinctFramesSheet,
  geometry,
  launchStillPet,
  makeHome,
  openTestWindow,
  removeHome,
  requiredEnv,
  sleep,
  startDesktop,
  waitFor,
  writePack,
} from './lib/index.mjs';

const FRAME_MS = 500;
const CYCLE_MS = 16 * FRAME_MS;
const STAGE = 224;

let desktop;
let backdrop;
let pack;
let home;

before(async () => {
  desktop = await startDesktop({ compositor: true });
  home = makeHome();
  pack = writePack(join(home, 'frames.pelupack.zip'), {
    idle: distinctFramesSheet(0),
    sheets: [['walking', distinctFramesSheet(1)]],
  });
  // Something plain and light behind the pet, for its shadow to fall on.
  backdrop = await openTestWindow(desktop, { x: 0, y: 0, width: 800, height: 1050 });
});

after(async () => {
  backdrop?.close();
  await desktop?.stop();
  removeHome(home);
});

// The program at `scale`, its window at the top-left: the stage above, room for a reference below.
async function start(scale) {
  const env = { ...desktop.env, GDK_SCALE: String(scale) };
  const app = await launchStillPet({
    desktop: { ...desktop, env },
    binary: requiredEnv('PELU_APP_AUTOMATION'),
    home: makeHome(),
    pack,
  });
  assert.deepEqual(await app.invoke('window.set_position', { x: 40, y: 40 }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('window.set_size', { width: STAGE, height: 2 * STAGE }), { ok: true, value: null });
  await waitFor('the window in place', async () => {
    const { x, y, height } = await geometry(desktop.env, app.windowId);
    return x === 40 * scale && y === 40 * scale && height === 2 * STAGE * scale;
  });
  const opened = await app.invoke('pack.open', { path: pack });
  assert.ok(opened.ok, opened.error);
  return { app, scale, sheets: { idle: opened.value.idle, walking: opened.value.walking } };
}

// Below the stage, the page's own CSS sprite of the same sheet, stood still in the middle of `frame`
// (styled through the CSSOM: the page's policy refuses style attributes).
const REFERENCE = `
  const [sheet, cycle, frame, once, mirrored, sleeping, done] = arguments;
  let element = document.getElementById('reference');
  if (!element) {
    element = document.createElement('div');
    element.id = 'reference';
    document.body.append(element);
  }
  element.className = 'sprite ' + (once ? 'sprite-custom-action sprite-once' : sleeping ? 'sprite-sleeping' : 'sprite-idle');
  const style = {
    position: 'fixed', left: '32px', top: '${STAGE + 32}px', 'animation-play-state': 'paused',
    'background-image': 'url("' + sheet + '")', '--duration': cycle + 'ms', '--quarter-duration': cycle / 4 + 'ms',
    'animation-delay': -(frame + 0.5) * cycle / 16 + 'ms', transform: mirrored ? 'scaleX(-1)' : 'none',
  };
  for (const [name, value] of Object.entries(style)) element.style.setProperty(name, value);
  const image = new Image();
  image.src = sheet;
  image.decode().then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`;

// The stage as the host drew it and the reference below it, from one look at the screen.
async function capture({ app, scale }) {
  const window = await geometry(desktop.env, app.windowId);
  const { width, height } = window;
  const stdout = await desktop.pixels(window);
  const half = STAGE * scale * width * 3;
  return {
    drawn: stdout.subarray(0, half),
    reference: stdout.subarray(half, 2 * half),
    picture: { stdout, width, height },
  };
}

// A look that did not match, kept as a picture beside the other tests' artifacts.
async function keep({ stdout, width, height }, name) {
  const dir = requiredEnv('PELU_E2E_ARTIFACTS');
  mkdirSync(dir, { recursive: true });
  const raw = join(dir, `${name}.rgb`);
  writeFileSync(raw, stdout);
  await promisify(execFile)('convert', ['-size', `${width}x${height}`, '-depth', '8', `rgb:${raw}`, join(dir, name)]);
  rmSync(raw);
}

// How far apart two pictures are: the mean difference of a channel, and the share of pixels off by more
// than 24 levels in some channel. Alike, the two differ by some 0.1 level on average (the scaling and
// the blur's rounding); a shadow drawn twice as wide already makes 0.7.
function difference(a, b) {
  let sum = 0;
  let off = 0;
  for (let i = 0; i < a.length; i += 3) {
    const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
    sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    if (d > 24) off += 1;
  }
  return { mean: sum / a.length, off: off / (a.length / 3) };
}

const untilTime = (at) => sleep(Math.max(0, at - Date.now()));

async function showSprite(program, show) {
  assert.deepEqual(await program.app.invoke('sprite.show', show), { ok: true, value: null }, show.key);
  return Date.now();
}

const reference = (program, show, frame) =>
  program.app.runAsync(REFERENCE, [show.sheet, show.cycleMs, frame, show.once, show.mirrored, show.sleeping]);

// Shows `show` (unless it was shown at `shownAt`) and, for each [index, frame] of `frames`, looks in the
// middle of the index-th frame's time for the host's picture to be the CSS sprite's of `frame`.
async function expectFrames(program, show, frames, label, shownAt = null) {
  const frameMs = show.cycleMs / 16;
  await reference(program, show, frames[0][1]);
  shownAt ??= await showSprite(program, show);
  for (const [n, [index, frame]] of frames.entries()) {
    if (n > 0) await reference(program, show, frame);
    // The look at the screen comes some 50 ms after it is asked for.
    let at = shownAt + (index + 0.5) * frameMs - 50;
    // A loop shows the same frame a cycle later: on a busy machine the look waits for that one.
    while (!show.once && Date.now() >= at + frameMs / 4) at += show.cycleMs;
    assert.ok(Date.now() < at + frameMs / 4, `${label}: the look at frame ${index + 1} of the time came too late`);
    await untilTime(at);
    const { drawn, reference: css, picture } = await capture(program);
    const seen = difference(drawn, css);
    const alike = seen.mean < 0.3 && seen.off < 0.002;
    if (!alike) await keep(picture, `sprite-${label.replaceAll(' ', '-')}-${program.scale}.png`);
    assert.ok(
      alike,
      `${label}, scale ${program.scale}: at frame ${index + 1} of the time the screen differs from the CSS ` +
        `sprite's frame ${frame + 1} by ${seen.mean.toFixed(2)} a channel, ${(seen.off * 100).toFixed(2)}% of pixels`,
    );
  }
}

for (const scale of [1, 2]) {
  test(`at scale ${scale}, every frame on screen is the CSS sprite's, and a new key starts at frame 1`, async (t) => {
    const program = await start(scale);
    const { idle, walking } = program.sheets;
    const show = (key, sheet, flags = {}) => ({
      key,
      sheet,
      cycleMs: CYCLE_MS,
      once: false,
      mirrored: false,
      sleeping: false,
      ...flags,
    });
    try {
      await t.test('a loop: frames 1 to 16 in their time, then frame 1 again', () =>
        expectFrames(
          program,
          show('loop', idle),
          [
            [0, 0],
            [5, 5],
            [15, 15],
            [16, 0],
          ],
          'loop',
        ),
      );
      await t.test('a mirrored walk', () =>
        expectFrames(
          program,
          show('walk', walking, { mirrored: true }),
          [
            [0, 0],
            [6, 6],
          ],
          'mirrored walk',
        ),
      );
      await t.test('a one-shot keeps its last frame', () =>
        expectFrames(
          program,
          show('once', idle, { once: true }),
          [
            [14, 14],
            [15, 15],
            [18, 15],
          ],
          'one-shot',
        ),
      );
      await t.test('a new key starts at frame 1, with the sleeping shadow', () =>
        expectFrames(program, show('asleep', walking, { sleeping: true }), [[0, 0]], 'new key'),
      );
      // As the page sends a new pack under the same key: the phase goes on with the new sheet.
      await t.test('the same key with another sheet keeps its phase', async () => {
        const shownAt = await showSprite(program, show('kept', idle));
        await untilTime(shownAt + 3.2 * FRAME_MS);
        await showSprite(program, show('kept', walking));
        await expectFrames(
          program,
          show('kept', walking),
          [
            [4, 4],
            [5, 5],
          ],
          'kept phase',
          shownAt,
        );
      });
    } finally {
      await program.app.closeWindow();
    }
  });
}
