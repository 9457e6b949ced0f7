// Checking the manifest's custom actions and reading their sheets.
#pragma once

#include <zip.h>

#include <expected>
#include <string>
#include <vector>

#include "pack/format.hpp"

namespace pelu::pack {

// Stops at the first fault of the first faulty action, in manifest order.
std::expected<std::vector<CustomAction>, std::string> validate_custom_actions(
    zip_t* archive, const std::vector<ManifestCustomAction>& actions, SheetForm form);

}  // namespace pelu::pack
