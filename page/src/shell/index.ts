export { invoke, failureText } from "./invoke";
export { askCapabilities, listenWhereSent, type HostCapabilities } from "./capabilities";
export type { NewerEvent, NewerOperation, Operation } from "./bridge-names.generated";
export { petWindow, type Monitor, type PhysicalPosition, type PhysicalSize, type MovedHandler } from "./window";
export { openFile, type FileFilter, type OpenFileOptions } from "./dialog";
export { profileUsable } from "./profile";
export { desktopApp, MENU_ITEMS, type MenuItem, type StatusMenuState } from "./app";
export { hostFiles } from "./files";
export { hostSprite, type SpriteShow, type StageRect } from "./sprite";
