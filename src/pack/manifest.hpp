// Reading `manifest.json` strictly into a Manifest.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "pack/format.hpp"

namespace pelu::pack {

// On failure, a description of the first fault that names its line and column,
// for example "duplicate field `package_name` at line 3 column 17".
std::expected<Manifest, std::string> read_manifest(std::string_view json);

}  // namespace pelu::pack
