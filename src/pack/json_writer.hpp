// The compact JSON text of a LoadedPack, the form the checker prints and the page receives.
#pragma once

#include <string>

#include "pack/format.hpp"

namespace pelu::pack {

// Consumes the pack so that each sheet is released as soon as it is in the text.
std::string loaded_pack_json(LoadedPack pack);

}  // namespace pelu::pack
