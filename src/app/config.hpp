// The fixed configuration the application runs with: identity, the pet window, page files, permissions.
#pragma once

#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr int COMPACT_SIZE = 224;

// The page's web process ends past this much resident memory of its own: the idle page holds some
// 50 MiB, a pack with every limit reached some 700 MiB while its 256 MiB of sheet text arrives and
// 400 MiB after.
inline constexpr unsigned PAGE_MEMORY_LIMIT_MIB = 1280;

shell::Config build_config();

}  // namespace pelu::app
