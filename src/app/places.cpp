/*
 * Works out the program's folders from where its executable lies and from the profile.
 */
#include "app/places.hpp"

#include "app/identity.hpp"
#include "shell/autostart.hpp"
#include "shell/profile.hpp"

namespace pelu::app {

Places installed_places() {
  namespace fs = std::filesystem;
  const auto executable = shell::running_executable();
  const fs::path bin = executable ? fs::path(*executable).parent_path() : fs::path();
  // For /opt/x/bin/app the packs are in /opt/x/share/pelu-pet-player/packs; an unknown executable
  // leaves both program paths empty.
  return {
      .shipped_packs = executable ? bin.parent_path() / "share" / "pelu-pet-player" / "packs" : fs::path(),
      .maker = executable ? bin / "pelupack-make" : fs::path(),
      .made_packs = shell::profile_folder(APPLICATION_ID) / "packs",
  };
}

}  // namespace pelu::app
