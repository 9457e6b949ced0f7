#pragma once

#include "animations.hpp"
#include "png.hpp"

namespace pelu::sample {

inline constexpr int CELL_PX = 256;
inline constexpr int SHEET_COLUMNS = 4;
inline constexpr int SHEET_PX = CELL_PX * SHEET_COLUMNS;

// A 1024 × 1024 sheet: frames left to right, rows top to bottom, on a transparent ground.
Surface draw_sheet(const Frames& frames);
std::expected<Bytes, std::string> render_sheet(const Frames& frames);

}  // namespace pelu::sample
