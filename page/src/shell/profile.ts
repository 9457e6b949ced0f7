import { invoke } from "./invoke";

// Whether the host could read and write the profile folder that holds local storage, as it found it
// at start. A host without the question (the base contract) keeps the old rule: storage is used.
export async function profileUsable(): Promise<boolean> {
  try {
    return (await invoke<boolean>("app.profile_usable")) !== false;
  } catch {
    return true;
  }
}
