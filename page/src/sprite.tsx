// The character: which sheet shows, how fast its 16 frames run, and when its animation restarts.
// Frame stepping is left to the style engine; the page only redraws on state changes.
import type { TimerId } from "./clock";
import type { PlayerController } from "./controller";
import type { CustomAction, LoadedPack, SpriteState } from "./pack";
import "./sprite.css";

export const DEFAULT_CYCLE_MS = 3000;

export function spriteState(controller: PlayerController): SpriteState {
  const { pack, settings } = controller;
  if (controller.isDragging) return settings.useDragging && pack?.dragging ? "dragging" : "idle";
  if (controller.isWandering) return settings.useWalking && pack?.walking ? "walking" : "idle";
  if (controller.isAsleep && settings.sleeping && pack?.sleeping) return "sleeping";
  return "idle";
}

export function shownAction(controller: PlayerController): CustomAction | null {
  const active = controller.activeAction;
  if (!active || !controller.pack) return null;
  return controller.pack.custom_actions.find((action) => action.id === active.id) ?? null;
}

// Sheets reach the style engine as short URLs: a data URL of up to 44 million characters would be
// parsed again at every change of sheet and held in several copies. A URL the host serves is used as
// it is; of base64 text a blob: URL is made when the sheet is first shown and kept for as long as its
// pack is. The blob URLs of a pack are given up when another is shown.
let shownPack: LoadedPack | null = null;
let blobUrls = new Map<string, string>();

// Base64 has no colon; every URL has one.
const isUrl = (sheet: string) => sheet.includes(":");

function sheetUrl(pack: LoadedPack, sheet: string): string {
  if (pack !== shownPack) {
    for (const url of blobUrls.values()) URL.revokeObjectURL(url);
    blobUrls = new Map();
    shownPack = pack;
  }
  if (isUrl(sheet)) return sheet;
  let url = blobUrls.get(sheet);
  if (url === undefined)
    blobUrls.set(sheet, (url = URL.createObjectURL(new Blob([decodeBase64(sheet)], { type: "image/png" }))));
  return url;
}

// The engine's own decoder where it has one (WebKit, Chromium); atob where it has not (Node).
function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> }).fromBase64;
  if (native) return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface SpriteView {
  key: string;
  className: string;
  // The sheet shown as the host sent it (its URL or base64 text), or null with no pack.
  sheet: string | null;
  cycleDuration: number;
  mirrored: boolean;
}

export function spriteView(controller: PlayerController): SpriteView {
  const { pack, activeAction } = controller;
  const state = spriteState(controller);
  const action = shownAction(controller);
  const sheet = pack ? (action ? action.sprite : pack[state] || pack.idle) : null;
  const cycleDuration =
    action?.duration_ms ?? pack?.durations_ms?.[state] ?? pack?.durations_ms?.idle ?? DEFAULT_CYCLE_MS;
  let className = `sprite sprite-${state}`;
  if (action)
    className =
      action.playback === "one-shot" ? "sprite sprite-custom-action sprite-once" : "sprite sprite-custom-action";
  return {
    key: activeAction ? `action-${activeAction.token}` : state,
    className,
    sheet,
    cycleDuration,
    mirrored: state === "walking" && controller.facingLeft,
  };
}

export function Sprite({ controller }: { controller: PlayerController }) {
  const view = spriteView(controller);
  const { pack, hostDrawsSprite } = controller;
  // Where the host draws the character, the element keeps its classes, key and custom properties but
  // paints nothing: no sheet, no steps, no shadow.
  const painted = pack && view.sheet !== null && !hostDrawsSprite;
  const style: Record<string, string | undefined> = {
    backgroundImage: painted ? `url("${sheetUrl(pack, view.sheet!)}")` : undefined,
    // Stepping a box with nothing in it still repaints the window at every step.
    animationName: painted ? undefined : "none",
    filter: hostDrawsSprite ? "none" : undefined,
    "--duration": `${view.cycleDuration}ms`,
    "--quarter-duration": `${view.cycleDuration / 4}ms`,
    transform: view.mirrored ? "scaleX(-1)" : undefined,
  };
  // A new key makes a new element, whose animations start again at frame 1.
  return <div key={view.key} class={view.className} style={style} />;
}

// The first showing of a sheet decodes it, which for a large sheet takes longer than a state change
// may. So the state sheets a host serves are decoded as their pack arrives, one after another (the
// idle sheet first, so the first frame waits for no other), each through an image kept for as long
// as the pack is the controller's, which keeps the decoded sheet in the engine's image cache. Each
// costs 4 MiB decoded; the actions' sheets (up to twenty) gained too little for their memory.
export function startSheetDecoding(controller: PlayerController): () => void {
  const images: HTMLImageElement[] = [];
  let run = 0;
  const decodeAll = async (urls: string[], own: number) => {
    for (const url of urls) {
      if (own !== run) return;
      const image = new Image();
      image.src = url;
      images.push(image);
      // A sheet that cannot be decoded shows as the style engine shows it; nothing to do here.
      await image.decode().catch(() => {});
    }
  };
  const unsubscribe = controller.subscribe((field) => {
    if (field !== "pack") return;
    images.length = 0;
    // A host that draws the character decodes the sheets itself.
    const pack = controller.hostDrawsSprite ? null : controller.pack;
    const sheets = pack ? [pack.idle, pack.dragging, pack.walking, pack.sleeping] : [];
    void decodeAll(
      sheets.filter((sheet): sheet is string => sheet !== null && isUrl(sheet)),
      ++run,
    );
  });
  return () => {
    unsubscribe();
    run += 1;
    images.length = 0;
  };
}

// Ends a one-shot action after its duration, unless another play has taken its place by then.
export function startOneShotWatch(controller: PlayerController): () => void {
  let oneShotTimer: TimerId | null = null;
  const cancel = () => {
    if (oneShotTimer !== null) controller.clock.clearTimeout(oneShotTimer);
    oneShotTimer = null;
  };
  const unsubscribe = controller.subscribe((field) => {
    if (field !== "activeAction" && field !== "pack") return;
    cancel();
    const active = controller.activeAction;
    const action = shownAction(controller);
    if (!active || !action || action.playback !== "one-shot") return;
    const token = active.token;
    oneShotTimer = controller.clock.setTimeout(() => {
      oneShotTimer = null;
      if (controller.activeAction?.token === token) controller.activeAction = null;
    }, action.duration_ms);
  });
  return () => {
    unsubscribe();
    cancel();
  };
}
