#pragma once

#include "png.hpp"

namespace pelu::sample {

inline constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 256};

// The resting idle pose drawn for an N × N icon, with as much detail as N pixels can show.
std::expected<Bytes, std::string> render_icon(int size);

}  // namespace pelu::sample
