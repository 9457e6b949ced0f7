import type { PlayerController } from "../controller";

// Stand-in heading until the full settings form is drawn here.
export function SettingsPanel({ controller }: { controller: PlayerController }) {
  return (
    <header class="panel-heading">
      <div>
        <p class="eyebrow">PELU PET PLAYER</p>
        <h1>{controller.pack ? controller.pack.display_name : "先匯入角色包"}</h1>
      </div>
    </header>
  );
}
