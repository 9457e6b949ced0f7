import { invoke } from "./invoke";

// Whether the host could read and write the profile folder that holds local storage, as it found it
// at start; asked only of a host that offers it. An answer that fails keeps the base rule: storage is used.
export async function profileUsable(): Promise<boolean> {
  try {
    return (await invoke<boolean>("app.profile_usable")) !== false;
  } catch {
    return true;
  }
}
