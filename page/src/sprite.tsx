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

// A sheet's data URL is tens of megabytes of text: build it once per pack and hand the same
// string to every drawing, so that the drawing layer's comparison is a pointer check.
const sheetUrls = new WeakMap<LoadedPack, Map<string, string>>();

function sheetUrl(pack: LoadedPack, name: string, base64: string): string {
  let urls = sheetUrls.get(pack);
  if (!urls) sheetUrls.set(pack, (urls = new Map()));
  let url = urls.get(name);
  if (url === undefined) urls.set(name, (url = `url("data:image/png;base64,${base64}")`));
  return url;
}

export interface SpriteView {
  key: string;
  className: string;
  backgroundImage: string | undefined;
  cycleDuration: number;
  mirrored: boolean;
}

export function spriteView(controller: PlayerController): SpriteView {
  const { pack, activeAction } = controller;
  const state = spriteState(controller);
  const action = shownAction(controller);
  let backgroundImage: string | undefined;
  if (pack && action) backgroundImage = sheetUrl(pack, `action:${action.id}`, action.sprite);
  else if (pack && pack[state]) backgroundImage = sheetUrl(pack, state, pack[state]!);
  else if (pack) backgroundImage = sheetUrl(pack, "idle", pack.idle);
  const cycleDuration =
    action?.duration_ms ?? pack?.durations_ms?.[state] ?? pack?.durations_ms?.idle ?? DEFAULT_CYCLE_MS;
  let className = `sprite sprite-${state}`;
  if (action) className = action.playback === "one-shot" ? "sprite sprite-custom-action sprite-once" : "sprite sprite-custom-action";
  return {
    key: activeAction ? `action-${activeAction.token}` : state,
    className,
    backgroundImage,
    cycleDuration,
    mirrored: state === "walking" && controller.facingLeft,
  };
}

export function Sprite({ controller }: { controller: PlayerController }) {
  const view = spriteView(controller);
  const style: Record<string, string | undefined> = {
    backgroundImage: view.backgroundImage,
    // Stepping a box with nothing in it still repaints the window at every step.
    animationName: view.backgroundImage ? undefined : "none",
    "--duration": `${view.cycleDuration}ms`,
    "--quarter-duration": `${view.cycleDuration / 4}ms`,
    transform: view.mirrored ? "scaleX(-1)" : undefined,
  };
  // A new key makes a new element, whose animations start again at frame 1.
  return <div key={view.key} class={view.className} style={style} />;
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
