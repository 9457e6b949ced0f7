import { invoke } from "./invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenFileOptions {
  title: string;
  filters: FileFilter[];
  // Where the dialog opens; only for a host that offers `app.packs_folder`.
  folder?: string;
}

// One file: its path, or null when the user cancels.
export function openFile({ title, filters, folder }: OpenFileOptions): Promise<string | null> {
  const args: Record<string, unknown> = { title, multiple: false, filters };
  if (folder !== undefined) args.folder = folder;
  return invoke<string | null>("dialog.open", args);
}
