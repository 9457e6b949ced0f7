import { invoke } from "./invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenFileOptions {
  title: string;
  filters: FileFilter[];
}

// One file: its path, or null when the user cancels.
export function openFile(options: OpenFileOptions): Promise<string | null> {
  return invoke<string | null>("dialog.open", { title: options.title, multiple: false, filters: options.filters });
}
