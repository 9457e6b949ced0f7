// The top level of the page, drawn from the controller's state: the stage with the character and,
// while it is open, the settings panel.
import { render } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { PlayerController } from "./controller";
import { closePanel } from "./panel/closePanel";
import { PanelRehearsal } from "./panel/PanelRehearsal";
import { Placeholder, showsPlaceholder } from "./placeholder";
import { SettingsPanel } from "./panel/SettingsPanel";
import {
  endDrag,
  handleStageClick,
  handleStageContextMenu,
  handleStagePointerDown,
  handleStagePointerMove,
} from "./pointer";
import { hostSpriteSync } from "./hostSprite";
import { Sprite } from "./sprite";

export const EXIT_LABEL = "結束程式";
export const PANEL_HINT = "左鍵拖曳角色可移動；右鍵角色可開啟或收起設定。";
export const ERROR_PATH_LABEL = "檔案：";

export function stageLabel(controller: PlayerController): string {
  return controller.pack ? `${controller.pack.display_name} 桌面夥伴` : "Pelu 桌面夥伴";
}

// `reveal`: a new error scrolls into view, since the panel may open on it (a menu choice that failed)
// or be scrolled away from the bottom where it stands.
function PanelContents({ controller, reveal = false }: { controller: PlayerController; reveal?: boolean }) {
  const { errorMessage, errorPath } = controller;
  const error = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (reveal && errorMessage !== "") error.current?.scrollIntoView({ block: "nearest" });
  }, [reveal, errorMessage, errorPath]);
  return (
    <>
      <SettingsPanel controller={controller} />
      <button type="button" class="exit-button" onClick={() => void controller.shell.petWindow.close().catch(() => {})}>
        {EXIT_LABEL}
      </button>
      {errorMessage !== "" && (
        <p role="alert" class="error-message" ref={error}>
          {errorMessage}
          {errorPath !== "" && (
            <span class="error-path">
              {ERROR_PATH_LABEL}
              {errorPath}
            </span>
          )}
        </p>
      )}
      <p class="panel-hint">{PANEL_HINT}</p>
    </>
  );
}

// Esc closes the open panel, unless a control in it took the key first (an open choice list closes).
function useEscapeCloses(controller: PlayerController, open: boolean): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) closePanel(controller);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [controller, open]);
}

export function App({ controller }: { controller: PlayerController }) {
  const { panelOpen, isHidden } = controller;
  useEscapeCloses(controller, panelOpen);
  // With no pack there is no character to show, and the 460 px window is the panel's alone.
  const stageCollapsed = panelOpen && !controller.pack;
  // Hidden, the stepped animation stands still, so an unmapped pet costs no drawing.
  const playerClass = `${panelOpen ? "player player-open" : "player"}${isHidden ? " player-hidden" : ""}`;
  return (
    <main class={playerClass}>
      <section
        class={stageCollapsed ? "stage stage-collapsed" : "stage"}
        aria-label={stageLabel(controller)}
        onPointerDown={(event) => handleStagePointerDown(controller, event)}
        onPointerMove={(event) => handleStagePointerMove(controller, event)}
        onPointerUp={() => endDrag(controller)}
        onPointerCancel={() => endDrag(controller)}
        onClick={() => handleStageClick(controller)}
        onContextMenu={(event) => handleStageContextMenu(controller, event)}
      >
        <Sprite controller={controller} />
        {showsPlaceholder(controller) && <Placeholder />}
      </section>
      {panelOpen && (
        <section class="panel">
          <PanelContents controller={controller} reveal />
        </section>
      )}
      <PanelRehearsal controller={controller}>
        <PanelContents controller={controller} />
      </PanelRehearsal>
    </main>
  );
}

// Draws now, then once after each run of state changes: a handler that changes several fields
// causes one redraw, and nothing redraws while the state stays put. A host that draws the character
// hears after each drawing, and after each change of the page's size, what it shows and where.
export function mountApp(controller: PlayerController, root: Element): () => void {
  let queued = false;
  const syncHost = hostSpriteSync(controller, root);
  const draw = () => {
    render(<App controller={controller} />, root);
    syncHost();
  };
  window.addEventListener("resize", syncHost);
  draw();
  const unsubscribe = controller.subscribe(() => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      draw();
    });
  });
  return () => {
    unsubscribe();
    window.removeEventListener("resize", syncHost);
  };
}
