// End-to-end test kit for the real program under a private X desktop.
//
//   import { startDesktop, launchApp, launchStillPet, makeHome, geometry, pointer, requiredEnv } from './lib/index.mjs';
//   const desktop = await startDesktop({ compositor: true }); // Xvfb 1920x1080, openbox, xcompmgr, D-Bus
//   const binary = requiredEnv('PELU_APP_AUTOMATION');        // ctest passes the build's paths
//   const app = await launchApp({ desktop, binary, home: makeHome() });  // first start: panel open
//   // or launchStillPet({ desktop, binary, home, pack }): stored pack loaded, panel closed, no wandering;
//   // startStillPetDesktop({ compositor }) gives { desktop, app, stop } for a test file's before/after
//   await app.invoke('window.set_size', { width: 300, height: 200 }); // { ok, value } or { ok: false, error }
//   await app.run('return document.title');                // script in the page; runAsync ends by calling
//                                                           // its last argument
//   await geometry(desktop.env, app.windowId);             // { x, y, width, height } on the screen
//   await pointer.drag(desktop.env, { x, y }, { dx: 150, dy: 90 });
//   await desktop.screenshot('/tmp/shot.png');             // the whole screen, ImageMagick import
//   await app.reattach({ ready: 'return ...' });           // a new session on the running program, for after
//                                                           // its web process ended (app.webProcesses())
//   writePack(path, { idle: blankSheet() });               // packs made on the spot (packs.mjs)
//   await app.closeWindow();                               // window.close, gives the exit status; app.kill()
//   await desktop.stop();                                  // kills every process the desktop's run started
//
// One desktop per test file keeps pointer tests of different files apart, so files can run in parallel.
export * from './desktop.mjs';
export * from './app.mjs';
export * from './x11.mjs';
export * from './player.mjs';
export * from './packs.mjs';
export { openSession } from './webdriver.mjs';
export { startStatusArea } from './status-area.mjs';
export { openTestWindow } from './test-window.mjs';
export { openDragSource } from './drag-source.mjs';
