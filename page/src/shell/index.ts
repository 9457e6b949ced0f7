export { invoke, failureText, unknownCommandText } from "./invoke";
export { petWindow, type Monitor, type PhysicalPosition, type PhysicalSize, type MovedHandler } from "./window";
export { openFile, type FileFilter, type OpenFileOptions } from "./dialog";
export { profileUsable } from "./profile";
export { desktopApp, MENU_ITEMS, type MenuItem, type StatusMenuState } from "./app";
