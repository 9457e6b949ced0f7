// One pet among the program's several: which one this page is (its label, and with it its storage),
// the pack a pet added from the status menu starts with, and what the menu asks of one pet among
// several, adding another or removing this one.
import type { PlayerController } from "./controller";
import { FIRST_PET, forgetPet, loadLastPackPath, petStorage, type PetStorage } from "./settings";
import { desktopApp, failureText, petWindow, type HostCapabilities } from "./shell";

export interface PetIdentity {
  storage: PetStorage;
  addedPack: string;
}

// A host that runs one pet, as every host of the base contract does, runs the first; one that runs
// several says which this page is. Both questions at once: the page draws nothing before the answers.
export async function identifyPet(host: HostCapabilities): Promise<PetIdentity> {
  if (!host.offers("app.add_pet")) return { storage: petStorage(FIRST_PET), addedPack: "" };
  const [label, added] = await Promise.all([
    petWindow.label().catch(() => FIRST_PET),
    host.offers("app.added_pack") ? desktopApp.addedPack().catch(() => null) : null,
  ]);
  const storage = petStorage(typeof label === "string" && label !== "" ? label : FIRST_PET);
  // A pack of its own stored, the pet has been started before: the one it was added with is history.
  const addedPack = typeof added === "string" && loadLastPackPath(storage) === "" ? added : "";
  return { storage, addedPack };
}

// Another pet with a pack the user picks; false when that failed, with the reason in the error message.
export async function addPet(controller: PlayerController): Promise<boolean> {
  if (!(await controller.capabilities).offers("app.add_pet")) return true;
  controller.errorMessage = "";
  const path = await controller.choosePackFile();
  if (path === null) return controller.errorMessage === "";
  try {
    await controller.shell.desktop.addPet(path);
    return true;
  } catch (reason) {
    controller.errorMessage = failureText(reason);
    return false;
  }
}

// The pet's entries go first: once its window is gone, the page has no say any more. The first pet
// is only ever hidden.
export async function removePet(controller: PlayerController): Promise<boolean> {
  if (controller.storage.label === FIRST_PET || !(await controller.capabilities).offers("app.remove_pet")) return true;
  forgetPet(controller.storage);
  try {
    await controller.shell.desktop.removePet();
    return true;
  } catch (reason) {
    controller.errorMessage = failureText(reason);
    return false;
  }
}
