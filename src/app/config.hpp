// The fixed configuration the application runs with: identity, the pet window, page files, permissions.
#pragma once

#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr int COMPACT_SIZE = 224;

shell::Config build_config();

}  // namespace pelu::app
