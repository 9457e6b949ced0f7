// The pet on the desktop: the status-area menu, hiding and showing, click-through, hiding for
// full-screen windows, and starting at login. The controller holds the state; the host carries out
// what it says and reports what the user chose and what the desktop did.
import type { PlayerController } from "./controller";
import { roundHalfUp } from "./layout";
import { recallToPointer } from "./monitors";
import { addPet, removePet } from "./pets";
import {
  failureText,
  listenWhereSent,
  type MenuItem,
  type NewerEvent,
  type NewerOperation,
  type StatusMenuState,
} from "./shell";

// Nothing moves by itself, nothing plays by itself, nothing falls asleep.
export function isPaused(controller: PlayerController): boolean {
  return controller.settings.paused === true;
}

export function statusMenuState(controller: PlayerController): StatusMenuState {
  return {
    hidden: controller.isHidden,
    paused: isPaused(controller),
    clickThrough: controller.clickThrough,
    hideOnFullScreen: controller.settings.hideOnFullScreen === true,
    name: controller.pack?.display_name ?? "",
  };
}

// Shown at the user's word, also over a full-screen window: it stays until the next full screen.
function showForUser(controller: PlayerController): void {
  controller.hiddenForFullScreen = false;
  controller.isHidden = false;
}

function hideForFullScreen(controller: PlayerController): void {
  if (controller.isHidden) return;
  controller.hiddenForFullScreen = true;
  controller.isHidden = true;
}

function endFullScreenHiding(controller: PlayerController): void {
  if (!controller.hiddenForFullScreen) return;
  controller.hiddenForFullScreen = false;
  controller.isHidden = false;
}

export function handleFullScreen(controller: PlayerController, active: boolean): void {
  controller.fullScreenActive = active;
  if (active && controller.settings.hideOnFullScreen === true) hideForFullScreen(controller);
  if (!active) endFullScreenHiding(controller);
}

// Null, and so no switch, where the host offers no autostart.
export async function refreshAutostart(controller: PlayerController): Promise<void> {
  if (!(await controller.capabilities).offers("app.autostart")) return;
  try {
    controller.autostart = (await controller.shell.desktop.autostart()) === true;
  } catch {
    controller.autostart = null;
  }
}

// The entry on disk is the state: whatever the write did, the switch shows what is there. False when
// the host refused, with its reason in the error message.
export async function setAutostart(controller: PlayerController, enabled: boolean): Promise<boolean> {
  controller.resetActivity();
  if (!(await controller.capabilities).offers("app.set_autostart")) return true; // nothing asked, nothing refused
  let done = true;
  try {
    await controller.shell.desktop.setAutostart(enabled);
  } catch (reason) {
    controller.errorMessage = failureText(reason);
    done = false;
  }
  await refreshAutostart(controller);
  return done;
}

// Shown, in the middle of the monitor under the pointer.
async function recall(controller: PlayerController): Promise<void> {
  await recallToPointer(controller);
  showForUser(controller);
}

// The program was started again: whoever did it wants to see the pet, as "顯示角色" and
// "把角色叫回來" would show it. Among several pets, each comes back to the place the host gives it, so
// that none lands on another; an open panel is placed as the recall places it.
export async function presentPet(
  controller: PlayerController,
  at: { x: number; y: number } | null = null,
): Promise<void> {
  controller.resetActivity();
  if (at === null || controller.panelOpen) return await recall(controller);
  controller.relocations += 1;
  await controller.shell.petWindow.setPosition(roundHalfUp(at.x), roundHalfUp(at.y)).catch(() => {});
  showForUser(controller);
}

function openPanel(controller: PlayerController): void {
  showForUser(controller);
  // A panel the pointer passes through could not be used.
  controller.clickThrough = false;
  controller.panelOpen = true;
}

// Every item is a user gesture. A switch the menu sets for every pet at once comes with the state it
// takes (`enabled`); without it, the item toggles this pet's.
export async function applyMenuItem(controller: PlayerController, item: MenuItem, enabled?: boolean): Promise<void> {
  controller.resetActivity();
  switch (item) {
    case "toggle_visible":
      if (controller.isHidden) {
        showForUser(controller);
      } else {
        // Hidden by the user, it stays hidden when a full screen ends.
        controller.hiddenForFullScreen = false;
        controller.isHidden = true;
      }
      return;
    case "settings":
      openPanel(controller);
      return;
    case "recall":
      await recall(controller);
      return;
    case "pause":
      controller.updateSettings({ paused: enabled ?? !isPaused(controller) });
      return;
    case "click_through":
      controller.clickThrough = enabled ?? !controller.clickThrough;
      return;
    case "hide_on_full_screen":
      controller.updateSettings({ hideOnFullScreen: enabled ?? controller.settings.hideOnFullScreen !== true });
      return;
    case "autostart":
      // The menu showed the entry as it is on disk, which may have changed since the page last read it.
      await refreshAutostart(controller);
      // A menu has no room for the reason: the panel shows it.
      if (!(await setAutostart(controller, enabled ?? controller.autostart !== true))) openPanel(controller);
      return;
    case "add_pet":
      if (!(await addPet(controller))) openPanel(controller);
      return;
    case "remove":
      if (!(await removePet(controller))) openPanel(controller);
      return;
  }
}

// Puts the icon in the status area and keeps the window and the menu in step with the controller, as
// far as the host offers: without these operations there is simply no menu.
export function startDesktop(controller: PlayerController): () => void {
  const { desktop, petWindow } = controller.shell;
  // Each newer request waits for the host to say whether it offers it, so none is asked before.
  const offers = async (operation: NewerOperation) => (await controller.capabilities).offers(operation);
  let stopped = false;
  let menuAvailable = true;
  let pushedMenu = "";
  let menuQueued = false;
  let hideOnFullScreen = controller.settings.hideOnFullScreen === true;
  const stopEvents: (() => void)[] = [];
  let revertingClickThrough = false;

  const pushMenu = async () => {
    menuQueued = false;
    if (!(await offers("app.set_status_menu"))) return;
    const state = statusMenuState(controller);
    const text = JSON.stringify(state);
    if (stopped || !menuAvailable || text === pushedMenu) return;
    pushedMenu = text;
    try {
      await desktop.setStatusMenu(state);
    } catch {
      menuAvailable = false;
    }
  };
  const queueMenu = () => {
    if (menuQueued) return;
    menuQueued = true;
    queueMicrotask(() => void pushMenu());
  };
  const showOrHide = async (hidden: boolean) => {
    if (!(await offers(hidden ? "window.hide" : "window.show"))) return;
    await (hidden ? petWindow.hide() : petWindow.show()).catch(() => {});
  };
  // Not carried out, the state goes back to what the window does, without asking again.
  const setClickThrough = async (wanted: boolean) => {
    try {
      if (await offers("window.set_click_through")) return await petWindow.setClickThrough(wanted);
    } catch {
      // refused
    }
    if (controller.clickThrough !== wanted) return;
    revertingClickThrough = true;
    controller.clickThrough = !wanted;
    revertingClickThrough = false;
  };

  void refreshAutostart(controller);
  void pushMenu();
  const stopMenu = desktop.onMenu((item, enabled) => {
    if (!stopped) void applyMenuItem(controller, item, enabled);
  });
  const unsubscribe = controller.subscribe((field) => {
    if (field === "isHidden") void showOrHide(controller.isHidden);
    if (field === "clickThrough" && !revertingClickThrough) void setClickThrough(controller.clickThrough);
    if (field === "settings" && (controller.settings.hideOnFullScreen === true) !== hideOnFullScreen) {
      hideOnFullScreen = !hideOnFullScreen;
      if (hideOnFullScreen && controller.fullScreenActive) hideForFullScreen(controller);
      if (!hideOnFullScreen) endFullScreenHiding(controller);
    }
    // The entry may have been made or removed by hand since it was last read.
    if (field === "panelOpen" && controller.panelOpen) void refreshAutostart(controller);
    if (field === "settings" || field === "isHidden" || field === "clickThrough" || field === "pack") queueMenu();
  });
  const hear = (event: NewerEvent, subscribe: () => Promise<() => Promise<void>>) =>
    stopEvents.push(listenWhereSent(controller.capabilities, event, subscribe));
  hear("full_screen", () => petWindow.onFullScreen((active) => handleFullScreen(controller, active)));
  hear("activated", () =>
    petWindow.onActivated((at) => {
      if (!stopped) void presentPet(controller, at);
    }),
  );

  return () => {
    stopped = true;
    stopMenu();
    unsubscribe();
    for (const stop of stopEvents.splice(0)) stop();
  };
}
