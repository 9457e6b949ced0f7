// The packs used recently, newest first, kept in local storage in an entry of their own: the one place
// that reads or writes it, so that it can later be kept per program or per pet.
import type { PlayerController } from "./controller";

export interface RecentPack {
  path: string;
  // The pack's display name when it last loaded.
  name: string;
}

export const RECENT_PACKS_KEY = "pelu-pet-player.recent-packs.v1";
export const RECENT_PACKS_MAX = 8;

// Entries that are not what this module writes are left out; nothing is shown for them.
export function loadRecentPacks(): RecentPack[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_PACKS_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    const packs: RecentPack[] = [];
    for (const entry of parsed) {
      const { path, name } = (entry ?? {}) as Record<string, unknown>;
      if (typeof path !== "string" || path === "" || packs.some((pack) => pack.path === path)) continue;
      packs.push({ path, name: typeof name === "string" ? name : "" });
    }
    return packs.slice(0, RECENT_PACKS_MAX);
  } catch {
    return [];
  }
}

export function saveRecentPacks(packs: readonly RecentPack[]): void {
  try {
    localStorage.setItem(RECENT_PACKS_KEY, JSON.stringify(packs));
  } catch {
    // As for the settings: the list stays in memory, and the next load tries again.
  }
}

// The pack just loaded at the front, once, and the oldest beyond the limit let go.
export function withRecentPack(packs: readonly RecentPack[], used: RecentPack): RecentPack[] {
  return [used, ...packs.filter((pack) => pack.path !== used.path)].slice(0, RECENT_PACKS_MAX);
}

// The file's name, for a pack whose display name is not known. A backslash is part of a POSIX file's
// name, and a separator only in a path of the other kind (C:\\…).
export function fileName(path: string): string {
  const end = path.startsWith("/") ? path.lastIndexOf("/") : Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(end + 1) || path;
}

// Asks the host which listed packs are gone, where it can say; elsewhere none is marked.
export async function checkRecentPacks(controller: PlayerController): Promise<void> {
  const packs = controller.recentPacks;
  if (packs.length === 0 || !(await controller.capabilities).offers("app.files_exist")) return;
  let exist: unknown;
  try {
    exist = await controller.shell.files.exist(packs.map((pack) => pack.path));
  } catch {
    return;
  }
  if (!Array.isArray(exist) || controller.recentPacks !== packs) return;
  controller.missingPacks = new Set(packs.filter((_, i) => exist[i] === false).map((pack) => pack.path));
}

// Each opening of the panel looks again: a file may have been moved or put back meanwhile.
export function startRecentPacksCheck(controller: PlayerController): () => void {
  if (controller.panelOpen) void checkRecentPacks(controller);
  return controller.subscribe((field) => {
    if (field === "panelOpen" && controller.panelOpen) void checkRecentPacks(controller);
  });
}
