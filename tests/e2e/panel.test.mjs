// The panel as the real web view draws it: the empty panel at 260 x 460, colour emoji in a name, and the
// figure a closed panel leaves without a pack. Screenshots are kept for a look.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  geometry,
  LAST_PACK_PATH_KEY,
  launchApp,
  makeHome,
  pointer,
  removeHome,
  requiredEnv,
  SCREEN,
  seedLocalStorage,
  settledGeometry,
  startDesktop,
  waitFor,
} from './lib/index.mjs';

let desktop;
let app;
let home;
let artifacts;

before(async () => {
  artifacts = requiredEnv('PELU_E2E_ARTIFACTS');
  mkdirSync(artifacts, { recursive: true });
  desktop = await startDesktop({ compositor: true });
  home = makeHome();
  const binary = requiredEnv('PELU_APP_AUTOMATION');
  // A returning user whose pack has moved: no pack, and the reason to show.
  await seedLocalStorage({ desktop, binary, home, items: { [LAST_PACK_PATH_KEY]: join(home, 'moved.pelupack.zip') } });
  app = await launchApp({ desktop, binary, home });
  await waitFor('the reason of the failed load', () =>
    app.run("return document.querySelector('.error-message') !== null"),
  );
});

after(async () => {
  await app?.closeWindow();
  await desktop?.stop();
  if (home) removeHome(home);
});

test('without a pack the 260 x 460 panel shows its heading, the reason, both buttons and the hint without scrolling', async () => {
  const window = await waitFor('the 260 x 460 window', async () => {
    const now = await settledGeometry(desktop.env, app.windowId);
    return now.width === 260 && now.height === 460 && now;
  });
  const hidden = await app.run(`
    const panel = document.querySelector('section.panel');
    const view = panel.getBoundingClientRect();
    return ['h1', '.empty-state p', '.primary-button', '.exit-button', '.error-message', '.panel-hint'].flatMap((selector) => {
      const box = panel.querySelector(selector).getBoundingClientRect();
      const seen = box.top >= view.top && box.bottom <= view.bottom && box.bottom <= innerHeight && box.right <= innerWidth;
      return seen ? [] : [selector + ' at ' + box.top + '-' + box.bottom + ', panel ' + view.top + '-' + view.bottom];
    });`);
  await desktop.screenshot(join(artifacts, 'panel-empty-with-reason.png'));
  assert.deepEqual(hidden, []);
  assert.equal(window.width, 260);
});

test('the panel without a pack is centred on the screen, as the window it opened from was', async () => {
  const window = await settledGeometry(desktop.env, app.windowId);
  const card = await app.run(
    "const { left, top, width, height } = document.querySelector('section.panel').getBoundingClientRect(); return { x: left + width / 2, y: top + height / 2 };",
  );
  const centre = { x: Math.round(window.x + card.x), y: Math.round(window.y + card.y) };
  assert.deepEqual(centre, { x: SCREEN.width / 2, y: SCREEN.height / 2 });
});

// Fraction of the pixels in the box whose HSL saturation is over one half: text in the panel's
// colours stays far below it, a colour emoji does not.
function saturatedShare(file, { x, y, width, height }) {
  return Number(
    execFileSync(
      'convert',
      [
        file,
        '-crop',
        `${width}x${height}+${x}+${y}`,
        '+repage',
        '-colorspace',
        'HSL',
        '-channel',
        'G',
        '-separate',
        '+channel',
        '-threshold',
        '50%',
        '-format',
        '%[fx:mean]',
        'info:-',
      ],
      { encoding: 'utf8' },
    ),
  );
}

test('colour emoji in a pack name are drawn in colour', async () => {
  // The heading is where a pack's name shows. A blossom, a clover and a fox: no other font of the
  // system has them, so without the colour font they are empty boxes.
  const box = await app.runAsync(`
    const done = arguments[arguments.length - 1];
    const heading = document.querySelector('.panel-heading h1');
    heading.textContent = '\u{1F338}\u{1F340}\u{1F98A}';
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const { left, top, width, height } = heading.getBoundingClientRect();
      done({ x: Math.floor(left), y: Math.floor(top), width: Math.ceil(width), height: Math.ceil(height) });
    }));`);
  const window = await geometry(desktop.env, app.windowId);
  const area = { ...box, x: window.x + box.x, y: window.y + box.y };
  // The new text reaches the screen a few frames later, later still on a busy machine.
  let share = 0;
  await waitFor(
    'colour in the heading',
    async () => {
      share = saturatedShare(await desktop.screenshot(join(artifacts, 'panel-emoji-name.png')), area);
      return share > 0.05;
    },
    { timeoutMs: 5000, intervalMs: 250 },
  ).catch(() => {});
  assert.ok(share > 0.05, `${(share * 100).toFixed(1)} % of the heading is in colour`);
});

// The colour of one pixel of a PNG, as ImageMagick names it.
const pixel = (file, { x, y }) =>
  execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-format', '%[pixel:p{0,0}]', 'info:-'], {
    encoding: 'utf8',
  });

test('closed without a pack, the panel leaves a figure in view that a right click opens it from again', async () => {
  await app.run("document.querySelector('.icon-button').click()");
  const compact = await waitFor('the 224 x 224 window', async () => {
    const now = await settledGeometry(desktop.env, app.windowId);
    return now.width === 224 && now.height === 224 && now;
  });
  // A few frames for the figure to reach the screen.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const shot = await desktop.screenshot(join(artifacts, 'placeholder.png'));
  const desktopColour = pixel(shot, { x: compact.x - 20, y: compact.y - 20 });
  assert.equal(pixel(shot, { x: compact.x + 2, y: compact.y + 2 }), desktopColour, 'the window corner');
  assert.notEqual(pixel(shot, { x: compact.x + 112, y: compact.y + 112 }), desktopColour, 'no figure in the middle');
  await pointer.click(desktop.env, { x: compact.x + 112, y: compact.y + 112 }, 3);
  await waitFor('the panel again', () => app.run("return document.querySelector('section.panel') !== null"));
});
