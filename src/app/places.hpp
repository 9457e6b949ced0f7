// Where the program finds what comes with it and keeps what it makes.
#pragma once

#include <filesystem>

namespace pelu::app {

struct Places {
  std::filesystem::path shipped_packs{};  // the characters that come with the program; may be missing
  std::filesystem::path maker{};          // pelupack-make
  std::filesystem::path made_packs{};     // the packs made of dropped files, in the profile
};

// Beside the running executable, as an install and the build tree both lay it out (bin/ next to
// share/), and in the profile.
Places installed_places();

}  // namespace pelu::app
