#pragma once

#include "pack_contents.hpp"

#include <string>
#include <vector>

namespace pelu::sample {

// The sample's manifest.json: pretty-printed UTF-8 without a byte-order mark.
std::string manifest_text(const std::vector<SampleAction>& actions);

}  // namespace pelu::sample
