// The host's own command, `load_pack_from_path`; every other name is declined.
#pragma once

#include <optional>
#include <string_view>

#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr std::string_view LOAD_PACK_COMMAND = "load_pack_from_path";

// Runs the loader to the end on the calling thread.
std::optional<shell::Reply> dispatch(std::string_view command, const shell::Value& args);

}  // namespace pelu::app
