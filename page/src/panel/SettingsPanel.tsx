import type { PlayerController } from "../controller";
import { closePanel } from "./closePanel";
import "./panel.css";
import { RecentPacks } from "./RecentPacks";
import { SettingsForm } from "./SettingsForm";

function EmptyState({ controller }: { controller: PlayerController }) {
  return (
    <div class="empty-state">
      <p>載入 Kelvo 匯出的 .pelupack.zip，讓角色出現在桌面上。</p>
      <button type="button" class="primary-button" onClick={() => void controller.importPack()}>
        匯入 .pelupack.zip
      </button>
      <RecentPacks controller={controller} />
    </div>
  );
}

export const STORAGE_UNUSABLE_NOTE = "設定資料夾無法讀寫，這次的設定不會保存。";

// The heading and body of the panel; the surrounding section and what follows it are the player's.
export function SettingsPanel({ controller }: { controller: PlayerController }) {
  const { pack } = controller;
  return (
    <>
      <header class="panel-heading">
        <div>
          <p class="eyebrow">PELU PET PLAYER</p>
          <h1>{pack ? pack.display_name : "先匯入角色包"}</h1>
        </div>
        <button
          type="button"
          class="icon-button"
          title="收起設定"
          aria-label="收起設定"
          onClick={() => closePanel(controller)}
        >
          ×
        </button>
      </header>
      {controller.storageUnusable && (
        <p class="storage-note" role="status">
          {STORAGE_UNUSABLE_NOTE}
        </p>
      )}
      {pack ? <SettingsForm controller={controller} pack={pack} /> : <EmptyState controller={controller} />}
    </>
  );
}
