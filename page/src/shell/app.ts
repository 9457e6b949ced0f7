// The application's place on the desktop: the status-area menu and starting at login. Newer than
// the base contract: asked only of a host that offers them, and the page goes on without them.
import { invoke, onShellEvent } from "./invoke";

// What the menu's check items and its show/hide item show, and the character's name, which names the
// pet's own part of the menu when there are several.
export interface StatusMenuState {
  hidden: boolean;
  paused: boolean;
  clickThrough: boolean;
  hideOnFullScreen: boolean;
  name: string;
}

export const MENU_ITEMS = [
  "toggle_visible",
  "settings",
  "recall",
  "pause",
  "click_through",
  "hide_on_full_screen",
  "autostart",
  "add_pet",
  "remove",
] as const;

export type MenuItem = (typeof MENU_ITEMS)[number];

export const desktopApp = {
  // The first call puts the icon in the status area; each later one updates what its menu shows.
  setStatusMenu: (state: StatusMenuState) => invoke<null>("app.set_status_menu", { ...state }),
  // The autostart entry exists.
  autostart: () => invoke<boolean>("app.autostart"),
  setAutostart: (enabled: boolean) => invoke<null>("app.set_autostart", { enabled }),
  // Another pet, with the pack at `path`; the host answers with its label.
  addPet: (path: string) => invoke<string>("app.add_pet", { path }),
  // This pet goes, window and all.
  removePet: () => invoke<null>("app.remove_pet"),
  // The pack chosen when this pet was added from the menu, or null.
  addedPack: () => invoke<string | null>("app.added_pack"),
  // Items the user chose in the status-area menu; quitting the host does itself. An item that acts on
  // every pet at once says what its switch becomes (`enabled`), so that no pet toggles the other way.
  onMenu(handler: (item: MenuItem, enabled: boolean | undefined) => void): () => void {
    return onShellEvent("menu", (payload) => {
      const { item, enabled } = (payload ?? {}) as { item?: unknown; enabled?: unknown };
      if ((MENU_ITEMS as readonly unknown[]).includes(item))
        handler(item as MenuItem, typeof enabled === "boolean" ? enabled : undefined);
    });
  },
};
