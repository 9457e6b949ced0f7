// The page's origin: the assets it serves, the only documents it lets load, and nothing it takes
// from anywhere else.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { launchApp, makeHome, removeHome, requiredEnv, sleep, startDesktop, waitFor } from './lib/index.mjs';

let desktop;
let app;
let home;
// Stands in for the rest of the world: whatever gets through shows up here as a request or at
// least a connection.
let outside;
const outsideRequests = [];
let outsideConnections = 0;

before(async () => {
  outside = createServer((request, response) => {
    outsideRequests.push(request.url);
    response.setHeader('access-control-allow-origin', '*');
    response.setHeader('content-type', request.url.endsWith('.js') ? 'text/javascript' : 'text/html');
    response.end(
      request.url.endsWith('.js') ? 'window.__outside = true; export {};' : '<!doctype html><title>outside</title>',
    );
  });
  outside.on('connection', () => {
    outsideConnections += 1;
  });
  await new Promise((resolve) => outside.listen(0, '127.0.0.1', resolve));
  desktop = await startDesktop();
  home = makeHome();
  app = await launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home });
});

after(async () => {
  await app?.closeWindow();
  await desktop?.stop();
  outside?.close();
  if (home) removeHome(home);
});

const elsewhere = (path) => `http://127.0.0.1:${outside.address().port}${path}`;
const assetPath = (reference) => new URL(reference, 'pelu://app/index.html').pathname;

// Opens `path` of the page's origin as the top document (the page may fetch nothing, not even
// from its own origin) and tells what the engine made of it.
async function served(path) {
  await app.session.navigate(`pelu://app${path}`);
  await waitFor(`${path} to load`, async () => (await app.run('return document.readyState')) === 'complete');
  return app.run(`return {
    type: document.contentType,
    title: document.title,
    text: document.body?.textContent ?? '',
    script: document.querySelector('script[type=module]')?.getAttribute('src') ?? null,
  }`);
}

async function backToThePage() {
  await app.session.navigate('pelu://app/index.html');
  await waitFor('the page to run again', async () => app.run("return document.querySelector('.player') !== null"));
}

test('the page is the document of pelu://app/', async () => {
  assert.equal(await app.session.url(), 'pelu://app/index.html');
  assert.equal(await app.run('return document.documentElement.lang'), 'zh-Hant');
});

test('the document, its script and its style sheet are served', async () => {
  const facts = await app.run(`
    return {
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]')?.content.replace(/\\s/g, ''),
      themeColor: document.querySelector('meta[name=theme-color]')?.content,
      title: document.title,
      roots: document.querySelectorAll('#root').length,
      scripts: [...document.querySelectorAll('script[src]')].map((s) => ({ src: s.getAttribute('src'), type: s.type })),
      styles: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')),
    };`);
  const { scripts, styles, ...document } = facts;
  assert.deepEqual(document, {
    lang: 'zh-Hant',
    charset: 'UTF-8',
    viewport: 'width=device-width,initial-scale=1.0',
    themeColor: '#17211c',
    title: 'Pelu Pet Player',
    roots: 1,
  });
  assert.equal(scripts.length, 1);
  assert.equal(scripts[0].type, 'module');
  assert.match(assetPath(scripts[0].src), /^\/assets\/[^/]+\.js$/);
  assert.equal(styles.length, 1);
  assert.match(assetPath(styles[0]), /^\/assets\/[^/]+\.css$/);
  try {
    assert.equal((await served('/index.html')).type, 'text/html');
    for (const [path, type] of [
      [assetPath(scripts[0].src), 'text/javascript'],
      [assetPath(styles[0]), 'text/css'],
    ]) {
      const asset = await served(path);
      assert.equal(asset.type, type, path);
      assert.ok(asset.text.length > 0, `${path} is empty`);
    }
  } finally {
    await backToThePage();
  }
});

test('unknown paths are answered with the document', async (t) => {
  try {
    const index = await served('/index.html');
    for (const path of ['/no/such/page', '/assets/missing.js', '/index.htm', '/', '/INDEX.HTML']) {
      await t.test(path, async () => {
        const reply = await served(path);
        assert.deepEqual(
          { type: reply.type, title: reply.title, script: reply.script },
          { type: 'text/html', title: index.title, script: index.script },
        );
      });
    }
  } finally {
    await backToThePage();
  }
});

test('the page cannot leave its origin, nor load another in a frame', async (t) => {
  const targets = [
    ['http', () => elsewhere('/page')],
    ['data', () => 'data:text/html,<title>data</title>'],
    ['file', () => 'file:///etc/hostname'],
    ['another pelu host', () => 'pelu://other/index.html'],
  ];
  for (const [name, target] of targets) {
    await t.test(`navigation to ${name}`, async () => {
      const url = target();
      // A document that survives the attempt keeps this mark; a loaded one would not have it.
      await app.run('window.__stayed = arguments[0]; location.assign(arguments[0]);', [url]);
      await sleep(500);
      assert.equal(await app.run('return window.__stayed'), url);
      assert.equal(await app.session.url(), 'pelu://app/index.html');
    });
  }
  await t.test('frame from another origin', async () => {
    await app.run(`const f = document.createElement('iframe'); f.src = arguments[0]; document.body.append(f);`, [
      elsewhere('/frame'),
    ]);
    await sleep(500);
  });
  assert.deepEqual(outsideRequests, []);
});

// In-page: every way a script of the page could take something from elsewhere, each settled into
// what the page saw of it.
const REACH_OUT = `
  const [url, done] = arguments;
  const settle = (make) => new Promise((resolve) => {
    try { make(() => resolve('loaded'), (e) => resolve('refused: ' + (e?.message ?? e?.type ?? e))); }
    catch (e) { resolve('refused: ' + e.message); }
  });
  const element = (tag, props) => (ok, fail) =>
    document.head.append(Object.assign(document.createElement(tag), props, { onload: ok, onerror: fail }));
  const attempts = {
    module: settle((ok, fail) => import(url('/module.js')).then(ok, fail)),
    script: settle(element('script', { src: url('/script.js') })),
    image: settle(element('img', { src: url('/image.png') })),
    style: settle(element('link', { rel: 'stylesheet', href: url('/style.css') })),
    fetch: settle((ok, fail) => fetch(url('/fetch')).then(ok, fail)),
    xhr: settle((ok, fail) => { const x = new XMLHttpRequest(); x.onload = ok; x.onerror = fail; x.open('GET', url('/xhr')); x.send(); }),
    socket: settle((ok, fail) => { const w = new WebSocket(url('/socket').replace('http', 'ws')); w.onopen = ok; w.onerror = fail; }),
    events: settle((ok, fail) => { const e = new EventSource(url('/events')); e.onopen = ok; e.onerror = fail; }),
    worker: settle((ok, fail) => { const w = new Worker(url('/worker.js')); w.onerror = fail; setTimeout(ok, 500); }),
  };
  navigator.sendBeacon?.(url('/beacon'), 'x');
  for (const rel of ['preconnect', 'prefetch', 'preload', 'icon'])
    document.head.append(Object.assign(document.createElement('link'), { rel, href: url('/' + rel), as: 'script' }));
  Promise.all(Object.entries(attempts).map(async ([name, attempt]) => [name, await attempt]))
    .then((results) => done(Object.fromEntries(results)));`;

test('nothing is taken from elsewhere: no module, script, image, style, fetch, socket nor connection', async () => {
  const base = elsewhere('');
  const results = await app.runAsync(
    REACH_OUT.replace(
      'const [url, done] = arguments;',
      `const done = arguments[0]; const url = (path) => ${JSON.stringify(base)} + path;`,
    ),
  );
  await sleep(1000);
  for (const [name, result] of Object.entries(results)) assert.match(result, /^refused/, `${name}: ${result}`);
  assert.equal(await app.run('return window.__outside ?? null'), null);
  assert.deepEqual(outsideRequests, []);
  assert.equal(outsideConnections, 0, 'a connection was opened');
});

test('javascript: URLs run nothing, as navigations, links or frames', async (t) => {
  const ways = {
    navigation: "location.href = 'javascript:window.__ran = \\'navigation\\''",
    link: "const a = document.createElement('a'); a.href = 'javascript:window.__ran = \\'link\\''; document.body.append(a); a.click(); a.remove();",
    frame:
      "const f = document.createElement('iframe'); f.src = 'javascript:parent.__ran = \\'frame\\''; document.body.append(f);",
  };
  for (const [way, script] of Object.entries(ways)) {
    await t.test(way, async () => {
      await app.run(`window.__ran = null; ${script}`);
      await sleep(300);
      assert.equal(await app.run('return window.__ran'), null);
      assert.equal(await app.session.url(), 'pelu://app/index.html');
    });
  }
});
