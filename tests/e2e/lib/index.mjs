// End-to-end test kit for the real program under a private X desktop.
//
//   import { startDesktop, launchApp, makeHome, geometry, pointer } from './lib/index.mjs';
//   const desktop = await startDesktop({ compositor: true }); // Xvfb 1920x1080, openbox, xcompmgr, D-Bus
//   const app = await launchApp({ desktop, binary: requiredEnv('PELU_APP_AUTOMATION'), home: makeHome() });
//   await app.invoke('window.set_size', { width: 300, height: 200 }); // -> { ok, value } | { ok: false, error }
//   await app.run('return document.title');               // script in the page
//   await geometry(desktop.env, app.windowId);             // { x, y, width, height } on the screen
//   await pointer.drag(desktop.env, { x, y }, { dx: 150, dy: 90 });
//   await desktop.screenshot('/tmp/shot.png');             // the whole screen, ImageMagick import
//   await app.quit(); await desktop.stop();                // stop() kills every process the run started
//
// One desktop per test file keeps pointer tests of different files apart, so files can run in parallel.
export * from './desktop.mjs';
export * from './app.mjs';
export * from './x11.mjs';
export * from './player.mjs';
export { openSession } from './webdriver.mjs';

// A path or value the build hands to the tests; missing means a broken test set-up, never a skip.
export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this test through ctest`);
  return value;
}
