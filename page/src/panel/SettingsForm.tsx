import { ChoiceList } from "../choice-list/ChoiceList";
import type { PlayerController } from "../controller";
import { setAutostart } from "../desktop";
import type { LoadedPack } from "../pack";
import type { PlayerSettings } from "../settings";
import { SLEEP_AFTER_OPTIONS } from "./choices";
import { CustomActionRow } from "./CustomActionRow";
import { closePanel } from "./closePanel";
import { RecentPacks } from "./RecentPacks";

type SwitchSetting = "wander" | "sleeping" | "useWalking" | "useDragging" | "paused";

interface SwitchRowProps {
  controller: PlayerController;
  setting: SwitchSetting;
  title: string;
  note: string;
  // A pack without the sheet the switch needs: the row shows unchecked, the stored value stays.
  missingSheetNote?: string;
  hasSheet?: boolean;
}

function SwitchRow({ controller, setting, title, note, missingSheetNote, hasSheet = true }: SwitchRowProps) {
  return (
    <label class={hasSheet ? "setting-row" : "setting-row setting-disabled"}>
      <span>
        <strong>{title}</strong>
        <small>{hasSheet ? note : missingSheetNote}</small>
      </span>
      <input
        type="checkbox"
        checked={hasSheet && controller.settings[setting]}
        disabled={!hasSheet}
        onChange={(event) =>
          controller.updateSettings({ [setting]: event.currentTarget.checked } as Partial<PlayerSettings>)
        }
      />
    </label>
  );
}

// Shown only where the host can make the entry; its state is the entry's existence, read afresh
// whenever the panel opens.
function AutostartRow({ controller }: { controller: PlayerController }) {
  if (controller.autostart === null) return null;
  return (
    <label class="setting-row">
      <span>
        <strong>登入時自動啟動</strong>
        <small>登入桌面後自動開啟 Pelu Pet Player</small>
      </span>
      <input
        type="checkbox"
        checked={controller.autostart}
        onChange={(event) => void setAutostart(controller, event.currentTarget.checked)}
      />
    </label>
  );
}

function SpeedSetting({ controller }: { controller: PlayerController }) {
  const { wander, wanderSpeedPercent } = controller.settings;
  return (
    <div class="speed-setting">
      <div class="speed-setting-label">
        <span>漫步速度</span>
        <span class="speed-setting-value">{wanderSpeedPercent}%</span>
      </div>
      <input
        type="range"
        class="speed-slider"
        min={10}
        max={100}
        step={5}
        aria-label="漫步速度"
        value={wanderSpeedPercent}
        disabled={!wander}
        // Every value passed while dragging is saved, not only the one where the thumb is let go.
        onInput={(event) => controller.updateSettings({ wanderSpeedPercent: Number(event.currentTarget.value) })}
      />
      <small>10% 慢速 · 100% 原始速度</small>
    </div>
  );
}

export function SettingsForm({ controller, pack }: { controller: PlayerController; pack: LoadedPack }) {
  const { settings } = controller;
  const hasSleeping = pack.sleeping !== null;
  return (
    <>
      <p class="pack-caption">{pack.package_name}.pelupack</p>
      <div class="settings-list">
        <SwitchRow controller={controller} setting="wander" title="自動漫步" note="每隔幾秒在目前螢幕換個位置" />
        <SpeedSetting controller={controller} />
        <SwitchRow
          controller={controller}
          setting="sleeping"
          title="閒置時播放 sleeping"
          note="碰一下角色就會醒來"
          missingSheetNote="這個角色包沒有 sleeping.png"
          hasSheet={hasSleeping}
        />
        <div class="setting-row sub-setting">
          <span>閒置多久後睡著</span>
          <ChoiceList
            value={settings.sleepAfterMinutes}
            options={SLEEP_AFTER_OPTIONS}
            ariaLabel="閒置多久後睡著"
            disabled={!settings.sleeping || !hasSleeping}
            onChange={(minutes) => controller.updateSettings({ sleepAfterMinutes: minutes })}
          />
        </div>
        <SwitchRow
          controller={controller}
          setting="useWalking"
          title="漫步時使用 walking"
          note="沒有時使用 idle"
          missingSheetNote="沒有 walking.png，漫步時使用 idle"
          hasSheet={pack.walking !== null}
        />
        <SwitchRow
          controller={controller}
          setting="useDragging"
          title="抓起時使用 dragging"
          note="沒有時使用 idle"
          missingSheetNote="沒有 dragging.png，抓起時使用 idle"
          hasSheet={pack.dragging !== null}
        />
        <SwitchRow
          controller={controller}
          setting="paused"
          title="暫停活動"
          note="不漫步、不自動播放、不睡著，直到取消"
        />
        <AutostartRow controller={controller} />
        {pack.custom_actions.length > 0 && (
          <div class="custom-action-settings">
            <div class="custom-action-heading">
              <strong>自訂動作</strong>
              <small>觸發條件存在這台電腦</small>
            </div>
            {pack.custom_actions.map((action) => (
              <CustomActionRow key={action.id} controller={controller} action={action} />
            ))}
            <p class="custom-action-hint">
              多個動作同時符合條件時，Player 會隨機挑一個。自動觸發會在設定面板關閉、角色沒有被拖曳或漫步時播放。
            </p>
          </div>
        )}
      </div>
      <RecentPacks controller={controller} />
      <div class="panel-actions">
        <button type="button" class="secondary-button" onClick={() => void controller.importPack()}>
          更換角色包
        </button>
        <button type="button" class="text-button" onClick={() => closePanel(controller)}>
          收起設定
        </button>
      </div>
    </>
  );
}
