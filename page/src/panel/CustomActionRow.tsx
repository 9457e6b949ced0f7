import { ChoiceList } from "../choice-list/ChoiceList";
import type { PlayerController } from "../controller";
import type { CustomAction } from "../pack";
import { IDLE_TRIGGER_OPTIONS, RANDOM_TRIGGER_OPTIONS } from "./choices";

export function CustomActionRow({ controller, action }: { controller: PlayerController; action: CustomAction }) {
  const trigger = controller.triggerFor(action.id);
  const playing = controller.activeAction?.id === action.id;
  return (
    <div class="custom-action-row">
      <div class="custom-action-title">
        <strong>{action.display_name}</strong>
        <button
          type="button"
          class="action-play-button"
          onClick={() => (playing ? controller.resetActivity() : controller.playAction(action.id, true))}
        >
          {playing ? "停止" : "播放"}
        </button>
      </div>
      <label class="action-trigger-row">
        <span>點擊 Pelu 時播放</span>
        <input
          type="checkbox"
          checked={trigger.onClick}
          onChange={(event) => controller.updateTrigger(action.id, { onClick: event.currentTarget.checked })}
        />
      </label>
      <div class="action-trigger-row">
        <span>閒置多久後播放</span>
        <ChoiceList
          value={trigger.idleAfterMinutes}
          options={IDLE_TRIGGER_OPTIONS}
          ariaLabel={`${action.display_name} 閒置多久後播放`}
          onChange={(minutes) => controller.updateTrigger(action.id, { idleAfterMinutes: minutes })}
        />
      </div>
      <div class="action-trigger-row">
        <span>隨機間隔播放</span>
        <ChoiceList
          value={trigger.randomEveryMinutes}
          options={RANDOM_TRIGGER_OPTIONS}
          ariaLabel={`${action.display_name} 隨機間隔播放`}
          onChange={(minutes) => controller.updateTrigger(action.id, { randomEveryMinutes: minutes })}
        />
      </div>
    </div>
  );
}
