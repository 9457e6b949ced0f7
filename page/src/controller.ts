// The one owner of the player page's state and the operations through which the page changes it.
import { systemClock, type Clock, type TimerId } from "./clock";
import type { LoadedPack } from "./pack";
import { loadRecentPacks, saveRecentPacks, withRecentPack, type RecentPack } from "./recent";
import {
  applySettingsChange,
  applyTriggerChange,
  FIRST_PET,
  loadLastPackPath,
  loadSettings,
  normalizeTrigger,
  petStorage,
  saveLastPackPath,
  type ActionTrigger,
  type PetStorage,
  type PlayerSettings,
} from "./settings";
import {
  askCapabilities,
  desktopApp,
  failureText,
  hostFiles,
  hostSprite,
  invoke,
  openFile,
  petWindow,
  profileUsable,
  type HostCapabilities,
} from "./shell";

export interface ActiveAction {
  id: string;
  token: number;
}

export interface RandomScheduleEntry {
  minutes: number;
  at: number;
}

export interface PagePoint {
  x: number;
  y: number;
}

// What the controller and its clocks need from the host.
export interface PlayerShell {
  invoke: typeof invoke;
  capabilities: typeof askCapabilities;
  openFile: typeof openFile;
  petWindow: typeof petWindow;
  profileUsable: typeof profileUsable;
  desktop: typeof desktopApp;
  files: typeof hostFiles;
  sprite: typeof hostSprite;
}

export const systemShell: PlayerShell = {
  invoke,
  capabilities: askCapabilities,
  openFile,
  petWindow,
  profileUsable,
  desktop: desktopApp,
  files: hostFiles,
  sprite: hostSprite,
};

export type DrawnField =
  | "settings"
  | "panelOpen"
  | "pack"
  | "isWandering"
  | "facingLeft"
  | "isDragging"
  | "isAsleep"
  | "activeAction"
  | "errorMessage"
  | "storageUnusable"
  | "isHidden"
  | "clickThrough"
  | "autostart"
  | "awaitingStoredPack"
  | "recentPacks"
  | "missingPacks"
  | "hostDrawsSprite";

export type ChangeListener = (field: DrawnField) => void;

export const IMPORT_DIALOG_TITLE = "匯入 PeluPack";
export const IMPORT_FILTER_NAME = "PeluPack 角色包";
export const DIALOG_FAILURE_PREFIX = "無法開啟檔案選擇器：";

export interface ControllerOptions {
  clock?: Clock;
  // Asked already, by whoever needed the answer before the controller could exist.
  capabilities?: Promise<HostCapabilities>;
  // Which pet's entries the page reads and writes; the first pet's without it.
  storage?: PetStorage;
  // The pack chosen when this pet was added from the status menu, loaded at start in place of a stored one.
  addedPack?: string;
}

export class PlayerController {
  readonly clock: Clock;
  readonly shell: PlayerShell = systemShell;
  // What the host offers beyond the base contract: asked first, before any newer request, and the only
  // way the page learns it.
  readonly capabilities: Promise<HostCapabilities>;
  readonly storage: PetStorage;
  // Read once, when the page starts; only a successful load writes the stored entry.
  readonly lastPackPath: string;
  // Settles once the host has said whether its profile can be read and written. Until then, and for
  // good when it cannot, nothing is written: what could not be read must not be replaced by defaults.
  readonly storageWritable: Promise<boolean>;

  // Bookkeeping: changing these redraws nothing.
  lastActivityAt: number;
  pressOrigin: PagePoint | null = null;
  suppressNextClick = false;
  actionTokenCounter = 0;
  idleFiredActions = new Set<string>();
  randomSchedule = new Map<string, RandomScheduleEntry>();
  dragEndTimer: TimerId | null = null;
  movedSubscription: (() => Promise<void>) | null = null;
  // Whether a full-screen window is active on the pet's monitor, as the host last said.
  fullScreenActive = false;
  // The window is hidden because of it, not by the user: it comes back when the full screen ends.
  hiddenForFullScreen = false;
  // The file of the pack in use, as it was loaded.
  packPath: string | null = null;
  // Counts placements by anything but wandering and the panel (a drag, a recall, a monitor change): a
  // glide that sees it change stops, so that it does not pull the window back to where it was going, and
  // a closing panel knows the window is no longer where the opening put it.
  relocations = 0;
  // Where the compact window stood (logical) when the panel opened, how far the opening moved it, and
  // the relocations then; closing puts it back there unless something moved the window meanwhile.
  panelReturn: { corner: PagePoint; offset: PagePoint; relocations: number } | null = null;

  #settings: PlayerSettings;
  #panelOpen: boolean;
  #pack: LoadedPack | null = null;
  #isWandering = false;
  #facingLeft = false;
  #isDragging = false;
  #isAsleep = false;
  #activeAction: ActiveAction | null = null;
  #errorMessage = "";
  #errorPath = "";
  #storageUnusable = false;
  #isHidden = false;
  #clickThrough = false;
  #autostart: boolean | null = null;
  #awaitingStoredPack: boolean;
  #recentPacks: readonly RecentPack[];
  #missingPacks: ReadonlySet<string> = new Set();
  #hostDrawsSprite = false;
  #listeners = new Set<ChangeListener>();

  constructor(options: ControllerOptions = {}) {
    this.clock = options.clock ?? systemClock;
    this.capabilities = options.capabilities ?? this.shell.capabilities();
    // Known before any pack arrives, so that the page never starts drawing what the host draws.
    void this.capabilities.then((host) => (this.hostDrawsSprite = host.offers("sprite.show")));
    this.storage = options.storage ?? petStorage(FIRST_PET);
    this.#settings = loadSettings(this.storage);
    this.lastPackPath = loadLastPackPath(this.storage) || (options.addedPack ?? "");
    this.#recentPacks = loadRecentPacks();
    this.#panelOpen = this.lastPackPath === "";
    this.#awaitingStoredPack = this.lastPackPath !== "";
    this.lastActivityAt = this.clock.now();
    this.storageWritable = this.capabilities
      .then((host) => (host.offers("app.profile_usable") ? this.shell.profileUsable() : true))
      .then((usable) => {
        this.storageUnusable = !usable;
        return usable;
      });
  }

  // Listeners hear each drawn field that took a different value, at once and in assignment order.
  subscribe(listener: ChangeListener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  get settings(): PlayerSettings {
    return this.#settings;
  }
  set settings(value: PlayerSettings) {
    if (value === this.#settings) return;
    this.#settings = value;
    this.#changed("settings");
  }

  get panelOpen(): boolean {
    return this.#panelOpen;
  }
  set panelOpen(value: boolean) {
    if (value === this.#panelOpen) return;
    this.#panelOpen = value;
    this.#changed("panelOpen");
  }

  get pack(): LoadedPack | null {
    return this.#pack;
  }
  set pack(value: LoadedPack | null) {
    if (value === this.#pack) return;
    this.#pack = value;
    this.#changed("pack");
  }

  get isWandering(): boolean {
    return this.#isWandering;
  }
  set isWandering(value: boolean) {
    if (value === this.#isWandering) return;
    this.#isWandering = value;
    this.#changed("isWandering");
  }

  get facingLeft(): boolean {
    return this.#facingLeft;
  }
  set facingLeft(value: boolean) {
    if (value === this.#facingLeft) return;
    this.#facingLeft = value;
    this.#changed("facingLeft");
  }

  get isDragging(): boolean {
    return this.#isDragging;
  }
  set isDragging(value: boolean) {
    if (value === this.#isDragging) return;
    this.#isDragging = value;
    this.#changed("isDragging");
  }

  get isAsleep(): boolean {
    return this.#isAsleep;
  }
  set isAsleep(value: boolean) {
    if (value === this.#isAsleep) return;
    this.#isAsleep = value;
    this.#changed("isAsleep");
  }

  get activeAction(): ActiveAction | null {
    return this.#activeAction;
  }
  set activeAction(value: ActiveAction | null) {
    if (value === this.#activeAction) return;
    this.#activeAction = value;
    this.#changed("activeAction");
  }

  get errorMessage(): string {
    return this.#errorMessage;
  }
  set errorMessage(value: string) {
    this.#showError(value, "");
  }
  // The file a failed load was asked for, shown below the loader's message; "" for every other message.
  get errorPath(): string {
    return this.#errorPath;
  }
  #showError(message: string, path: string): void {
    if (message === this.#errorMessage && path === this.#errorPath) return;
    this.#errorMessage = message;
    this.#errorPath = path;
    this.#changed("errorMessage");
  }

  // The panel says that this run's settings are not kept.
  get storageUnusable(): boolean {
    return this.#storageUnusable;
  }
  set storageUnusable(value: boolean) {
    if (value === this.#storageUnusable) return;
    this.#storageUnusable = value;
    this.#changed("storageUnusable");
  }

  // The window is unmapped: nothing moves, changes or animates.
  get isHidden(): boolean {
    return this.#isHidden;
  }
  set isHidden(value: boolean) {
    if (value === this.#isHidden) return;
    this.#isHidden = value;
    this.#changed("isHidden");
  }

  // Pointer input passes through the window; never stored, so every start begins with it off.
  get clickThrough(): boolean {
    return this.#clickThrough;
  }
  set clickThrough(value: boolean) {
    if (value === this.#clickThrough) return;
    this.#clickThrough = value;
    this.#changed("clickThrough");
  }

  // Whether the autostart entry exists, as last read; null while the host offers no autostart.
  get autostart(): boolean | null {
    return this.#autostart;
  }
  set autostart(value: boolean | null) {
    if (value === this.#autostart) return;
    this.#autostart = value;
    this.#changed("autostart");
  }

  // The start-up load of the stored pack has not answered yet: the stage waits for its character.
  get awaitingStoredPack(): boolean {
    return this.#awaitingStoredPack;
  }
  set awaitingStoredPack(value: boolean) {
    if (value === this.#awaitingStoredPack) return;
    this.#awaitingStoredPack = value;
    this.#changed("awaitingStoredPack");
  }

  // Newest first; only a successful load changes it.
  get recentPacks(): readonly RecentPack[] {
    return this.#recentPacks;
  }
  set recentPacks(value: readonly RecentPack[]) {
    if (value === this.#recentPacks) return;
    this.#recentPacks = value;
    this.#changed("recentPacks");
  }

  // The recent packs' paths that named no file when the host was last asked.
  get missingPacks(): ReadonlySet<string> {
    return this.#missingPacks;
  }
  set missingPacks(value: ReadonlySet<string>) {
    if (value === this.#missingPacks) return;
    this.#missingPacks = value;
    this.#changed("missingPacks");
  }

  // The host draws the character (it offers `sprite.*`); the page's sprite element then paints nothing.
  get hostDrawsSprite(): boolean {
    return this.#hostDrawsSprite;
  }
  set hostDrawsSprite(value: boolean) {
    if (value === this.#hostDrawsSprite) return;
    this.#hostDrawsSprite = value;
    this.#changed("hostDrawsSprite");
  }

  resetActivity(): void {
    this.lastActivityAt = this.clock.now();
    this.isAsleep = false;
    this.activeAction = null;
    this.idleFiredActions.clear();
  }

  updateSettings(change: Partial<PlayerSettings>): void {
    this.resetActivity();
    this.settings = applySettingsChange(this.settings, change);
  }

  triggerFor(id: string): ActionTrigger {
    return normalizeTrigger(this.settings.actionTriggers[id]);
  }

  updateTrigger(id: string, change: Partial<ActionTrigger>): void {
    this.resetActivity();
    this.settings = applyTriggerChange(this.settings, id, change);
  }

  playAction(id: string, markActivity = true): void {
    if (!this.pack?.custom_actions.some((action) => action.id === id)) return;
    if (markActivity) this.resetActivity();
    this.isWandering = false;
    this.isAsleep = false;
    this.actionTokenCounter += 1;
    this.activeAction = { id, token: this.actionTokenCounter };
  }

  // A host that serves the sheets itself answers `pack.open` with short URLs in their place.
  async #openPack(path: string): Promise<LoadedPack> {
    const cmd = (await this.capabilities).offers("pack.open") ? "pack.open" : "load_pack_from_path";
    return await this.shell.invoke<LoadedPack>(cmd, { path });
  }

  // Loads are neither serialised nor cancelled: each applies its own answer when it arrives.
  async loadPack(path: string): Promise<boolean> {
    this.errorMessage = "";
    let pack: LoadedPack;
    try {
      pack = await this.#openPack(path);
    } catch (reason) {
      this.#showError(failureText(reason), path);
      this.panelOpen = true;
      return false;
    }
    this.pack = pack;
    this.isWandering = false;
    this.isAsleep = false;
    this.activeAction = null;
    this.idleFiredActions.clear();
    this.randomSchedule.clear();
    this.panelOpen = false;
    this.lastActivityAt = this.clock.now();
    this.packPath = path;
    this.recentPacks = withRecentPack(this.recentPacks, { path, name: pack.display_name });
    if (this.missingPacks.has(path)) this.missingPacks = new Set([...this.missingPacks].filter((p) => p !== path));
    if (await this.storageWritable) {
      // Every pet shares the one list: another pet may have used a pack since this page read it.
      this.recentPacks = withRecentPack(loadRecentPacks(), { path, name: pack.display_name });
      saveLastPackPath(path, this.storage);
      saveRecentPacks(this.recentPacks);
    }
    return true;
  }

  // One of the recent packs, chosen in the panel: loaded as an imported one is.
  async switchPack(path: string): Promise<boolean> {
    this.resetActivity();
    return await this.loadPack(path);
  }

  // Until a first pack has loaded the dialog opens among the characters that come with the program,
  // where the host can say which folder that is.
  async #dialogFolder(): Promise<string | undefined> {
    if (this.lastPackPath !== "" || this.recentPacks.length > 0) return undefined;
    if (!(await this.capabilities).offers("app.packs_folder")) return undefined;
    try {
      const folder = await this.shell.files.packsFolder();
      return typeof folder === "string" ? folder : undefined;
    } catch {
      return undefined;
    }
  }

  // The start-up load of the stored pack, unless the host tells why not to: its page ended twice while
  // loading it. A host without `recovery_notice` is not asked, and the load goes ahead.
  async loadStoredPack(): Promise<void> {
    try {
      let notice: unknown = null;
      if ((await this.capabilities).offers("recovery_notice")) {
        try {
          notice = await this.shell.invoke<string | null>("recovery_notice");
        } catch {
          // no notice to heed
        }
      }
      if (typeof notice === "string" && notice !== "") {
        this.errorMessage = notice;
        this.panelOpen = true;
        return;
      }
      if (this.lastPackPath !== "") await this.loadPack(this.lastPackPath);
    } finally {
      this.awaitingStoredPack = false;
    }
  }

  // The pack file the user picks, or null when the dialog is cancelled or fails (the failure shown).
  async choosePackFile(): Promise<string | null> {
    try {
      const path = await this.shell.openFile({
        title: IMPORT_DIALOG_TITLE,
        filters: [{ name: IMPORT_FILTER_NAME, extensions: ["zip"] }],
        folder: await this.#dialogFolder(),
      });
      return typeof path === "string" ? path : null;
    } catch (reason) {
      this.errorMessage = DIALOG_FAILURE_PREFIX + failureText(reason);
      return null;
    }
  }

  async importPack(): Promise<void> {
    this.resetActivity();
    const path = await this.choosePackFile();
    if (path !== null) await this.loadPack(path);
  }

  #changed(field: DrawnField): void {
    for (const listener of [...this.#listeners]) listener(field);
  }
}
