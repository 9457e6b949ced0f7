// Files dropped on the pet or its panel: a pack is imported as the import button does; an animation
// is first made into a pack by the host. Only where the host sends drops; elsewhere nothing changes.
import type { PlayerController } from "./controller";
import { fileName } from "./recent";
import { failureText, listenWhereSent } from "./shell";

const PACK = /\.zip$/i;
const ANIMATION = /\.(gif|webp|png|apng)$/i;

export function unsupportedDropText(path: string): string {
  return `無法匯入「${fileName(path)}」：只能放入 .pelupack.zip 角色包，或 GIF、WebP、APNG 動畫`;
}

export function makeFailureText(path: string, reason: string): string {
  return `無法把「${fileName(path)}」做成角色包：${reason}`;
}

// Failures show in the panel, opened so that they are seen, as a failed load's are.
function fail(controller: PlayerController, text: string): void {
  controller.errorMessage = text;
  controller.panelOpen = true;
}

export async function importDroppedFile(controller: PlayerController, path: string): Promise<void> {
  controller.resetActivity();
  if (PACK.test(path)) {
    await controller.loadPack(path);
    return;
  }
  if (!ANIMATION.test(path) || !(await controller.capabilities).offers("pack.make")) {
    fail(controller, unsupportedDropText(path));
    return;
  }
  let made: string;
  try {
    made = await controller.shell.files.makePack(path);
  } catch (reason) {
    fail(controller, makeFailureText(path, failureText(reason)));
    return;
  }
  await controller.loadPack(made);
}

export function startFileDrops(controller: PlayerController): () => void {
  return listenWhereSent(controller.capabilities, "file_dropped", () =>
    controller.shell.petWindow.onFileDropped((path) => void importDroppedFile(controller, path)),
  );
}
