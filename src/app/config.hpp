// The fixed configuration the application runs with: identity, the pet window, page files, permissions.
#pragma once

#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr int COMPACT_SIZE = 224;

// The pages' web process ends past this much resident memory of its own, 1280 MiB for one pet: the idle
// page holds some 50 MiB and a pack at every size limit under 300 MiB with its state sheets decoded;
// the rest is room for sheets whose pixels take far more memory than their compressed files. Packs
// arrive one at a time, so each further pet needs room for its own page and sheets only.
inline constexpr unsigned PAGE_MEMORY_BASE_MIB = 1152;
inline constexpr unsigned PAGE_MEMORY_PER_PET_MIB = 128;

shell::Config build_config();

}  // namespace pelu::app
