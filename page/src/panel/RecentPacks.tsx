import type { PlayerController } from "../controller";
import { fileName } from "../recent";

export const RECENT_HEADING = "最近使用的角色包";
export const IN_USE_NOTE = "使用中";
export const MISSING_NOTE = "找不到檔案";

// One click loads a pack used before. Shown once there is one to switch to: the pack in use alone
// is no choice.
export function RecentPacks({ controller }: { controller: PlayerController }) {
  const { recentPacks, missingPacks, pack, packPath } = controller;
  const inUse = (path: string) => pack !== null && path === packPath;
  if (!recentPacks.some((recent) => !inUse(recent.path))) return null;
  return (
    <div class="recent-packs">
      <strong>{RECENT_HEADING}</strong>
      <ul>
        {recentPacks.map(({ path, name }) => {
          const current = inUse(path);
          const missing = !current && missingPacks.has(path);
          return (
            <li key={path}>
              <button
                type="button"
                class={`recent-pack${current ? " recent-pack-current" : ""}${missing ? " recent-pack-missing" : ""}`}
                title={path}
                disabled={current || missing}
                onClick={() => void controller.switchPack(path)}
              >
                <span>{name || fileName(path)}</span>
                <small>
                  {current ? IN_USE_NOTE : missing ? `${MISSING_NOTE} · ${fileName(path)}` : fileName(path)}
                </small>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
