import { mountApp } from "./app";
import { PlayerController } from "./controller";
import { startDesktop } from "./desktop";
import { startFileDrops } from "./drop";
import { startWindowSizing } from "./layout";
import { startMonitorWatch } from "./monitors";
import { identifyPet } from "./pets";
import { endDrag } from "./pointer";
import { startRecentPacksCheck } from "./recent";
import { startSettingsSaving } from "./settings";
import { askCapabilities } from "./shell";
import { startSleepCheck } from "./sleep";
import { startOneShotWatch, startSheetDecoding } from "./sprite";
import { startTriggerScheduler } from "./triggers";
import { startWanderLoop } from "./wander";
import "./styles.css";

// Which pet this page is decides which entries its settings come from, so the controller waits for it.
const capabilities = askCapabilities();
const pet = await identifyPet(await capabilities);
const controller = new PlayerController({ capabilities, storage: pet.storage, addedPack: pet.addedPack });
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
