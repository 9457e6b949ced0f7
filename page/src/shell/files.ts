// The host's files beyond the packs it loads: the characters that come with it, which files are still
// there, and packs made of animations. Newer than the base contract: asked only of a host that offers them.
import { invoke } from "./invoke";

export const hostFiles = {
  // The folder of the characters that come with the program, or null.
  packsFolder: () => invoke<string | null>("app.packs_folder"),
  // For each path, whether it names a file.
  exist: (paths: string[]) => invoke<boolean[]>("app.files_exist", { paths }),
  // The path of the pack made of an animated GIF, WebP or PNG; fails with the maker's messages.
  makePack: (path: string) => invoke<string>("pack.make", { path }),
};
