// The fixed configuration the application runs with: identity, the pet window, page files, permissions.
#pragma once

#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr int COMPACT_SIZE = 224;

// The page's web process ends past this much resident memory of its own: the idle page holds some
// 50 MiB and a pack at every size limit under 300 MiB with its state sheets decoded; the rest is
// room for sheets whose pixels take far more memory than their compressed files.
inline constexpr unsigned PAGE_MEMORY_LIMIT_MIB = 1280;

shell::Config build_config();

}  // namespace pelu::app
