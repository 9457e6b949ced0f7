import { mountApp } from "./app";
import { PlayerController } from "./controller";
import { startDesktop } from "./desktop";
import { startFileDrops } from "./drop";
import { startWindowSizing } from "./layout";
import { startMonitorWatch } from "./monitors";
import { endDrag } from "./pointer";
import { startRecentPacksCheck } from "./recent";
import { startSettingsSaving } from "./settings";
import { startSleepCheck } from "./sleep";
import { startOneShotWatch, startSheetDecoding } from "./sprite";
import { startTriggerScheduler } from "./triggers";
import { startWanderLoop } from "./wander";
import "./styles.css";

const controller = new PlayerController();
mountApp(controller, document.getElementById("root")!);

const stops = [startSettingsSaving(controller), startOneShotWatch(controller), startSheetDecoding(controller)];
void controller.loadStoredPack();
stops.push(
  startWindowSizing(controller),
  startMonitorWatch(controller),
  startDesktop(controller),
  startRecentPacksCheck(controller),
  startFileDrops(controller),
  startSleepCheck(controller),
  startTriggerScheduler(controller),
  startWanderLoop(controller),
);

window.addEventListener("pagehide", () => {
  for (const stop of stops) stop();
  endDrag(controller);
});
