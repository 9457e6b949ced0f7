// The application's place on the desktop: the status-area menu and starting at login. Newer than
// the base contract: asked only of a host that offers them, and the page goes on without them.
import { invoke, onShellEvent } from "./invoke";

// What the menu's check items and its show/hide item show.
export interface StatusMenuState {
  hidden: boolean;
  paused: boolean;
  clickThrough: boolean;
  hideOnFullScreen: boolean;
}

export const MENU_ITEMS = [
  "toggle_visible",
  "settings",
  "recall",
  "pause",
  "click_through",
  "hide_on_full_screen",
  "autostart",
] as const;

export type MenuItem = (typeof MENU_ITEMS)[number];

export const desktopApp = {
  // The first call puts the icon in the status area; each later one updates what its menu shows.
  setStatusMenu: (state: StatusMenuState) => invoke<null>("app.set_status_menu", { ...state }),
  // The autostart entry exists.
  autostart: () => invoke<boolean>("app.autostart"),
  setAutostart: (enabled: boolean) => invoke<null>("app.set_autostart", { enabled }),
  // Items the user chose in the status-area menu; quitting the host does itself.
  onMenu(handler: (item: MenuItem) => void): () => void {
    return onShellEvent("menu", (payload) => {
      const item = (payload as { item?: unknown } | null)?.item;
      if ((MENU_ITEMS as readonly unknown[]).includes(item)) handler(item as MenuItem);
    });
  },
};
