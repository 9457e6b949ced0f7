// The page's origin: the assets it serves, and the only documents it lets load.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { launchApp, makeHome, removeHome, requiredEnv, sleep, startDesktop } from './lib/index.mjs';

let desktop;
let app;
let home;
// Stands in for the rest of the world: a navigation that gets through shows up here as a request.
let outside;
const outsideRequests = [];

before(async () => {
  outside = createServer((request, response) => {
    outsideRequests.push(request.url);
    response.end('<!doctype html><title>outside</title>');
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

// In-page: GET a path of the page's origin. The scheme's responses carry no headers a script can
// read, so the media type is the one the engine gave the path when it loaded it into a frame.
const SERVED = `
  const [path, done] = arguments;
  fetch(path).then(async (response) => {
    const body = await response.text();
    const frame = document.createElement('iframe');
    frame.onload = () => {
      done({ status: response.status, type: frame.contentDocument?.contentType, body });
      frame.remove();
    };
    frame.src = path;
    document.body.append(frame);
  }, (e) => done({ error: String(e) }));`;
const get = (path) => app.runAsync(SERVED, [path]);
const assetPath = (reference) => new URL(reference, 'pelu://app/index.html').pathname;

test('the page is the document of pelu://app/', async () => {
  assert.equal(await app.session.url(), 'pelu://app/index.html');
  assert.equal(await app.run('return document.documentElement.lang'), 'zh-Hant');
});

test('the document, its script and its style sheet are served', async () => {
  const index = await get('/index.html');
  assert.equal(index.status, 200);
  assert.equal(index.type, 'text/html');
  const facts = await app.run(`
    const doc = new DOMParser().parseFromString(arguments[0], 'text/html');
    const roots = doc.querySelectorAll('#root');
    return {
      lang: doc.documentElement.lang,
      charset: doc.querySelector('meta[charset]')?.getAttribute('charset').toUpperCase(),
      viewport: doc.querySelector('meta[name=viewport]')?.content.replace(/\\s/g, ''),
      themeColor: doc.querySelector('meta[name=theme-color]')?.content,
      title: doc.title,
      roots: roots.length,
      rootEmpty: roots[0]?.childNodes.length === 0,
      scripts: [...doc.querySelectorAll('script[src]')].map((s) => ({ src: s.getAttribute('src'), type: s.type })),
      styles: [...doc.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')),
    };`, [index.body]);
  const { scripts, styles, ...document } = facts;
  assert.deepEqual(document, {
    lang: 'zh-Hant', charset: 'UTF-8', viewport: 'width=device-width,initial-scale=1.0', themeColor: '#17211c',
    title: 'Pelu Pet Player', roots: 1, rootEmpty: true,
  });
  assert.equal(scripts.length, 1);
  assert.equal(scripts[0].type, 'module');
  assert.match(assetPath(scripts[0].src), /^\/assets\/[^/]+\.js$/);
  assert.equal(styles.length, 1);
  assert.match(assetPath(styles[0]), /^\/assets\/[^/]+\.css$/);
  for (const [path, type] of [[assetPath(scripts[0].src), 'text/javascript'], [assetPath(styles[0]), 'text/css']]) {
    const asset = await get(path);
    assert.equal(asset.status, 200, path);
    assert.equal(asset.type, type, path);
    assert.ok(asset.body.length > 0, `${path} is empty`);
  }
});

test('unknown paths are answered with the document', async (t) => {
  const index = await get('/index.html');
  for (const path of ['/no/such/page', '/assets/missing.js', '/index.htm', '/', '/INDEX.HTML']) {
    await t.test(path, async () => {
      const reply = await get(path);
      assert.equal(reply.status, 200);
      assert.equal(reply.type, 'text/html');
      assert.equal(reply.body, index.body);
    });
  }
});

test('the page cannot leave its origin, nor load another in a frame', async (t) => {
  const elsewhere = () => `http://127.0.0.1:${outside.address().port}`;
  const targets = [
    ['http', () => `${elsewhere()}/page`],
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
    await app.run(`const f = document.createElement('iframe'); f.src = arguments[0]; document.body.append(f);`,
      [`${elsewhere()}/frame`]);
    await sleep(500);
  });
  assert.deepEqual(outsideRequests, []);
});
