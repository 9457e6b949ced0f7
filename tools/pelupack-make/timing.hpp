// From a source's frames and delays to the 16 evenly timed frames of a sheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelu::make {

inline constexpr std::size_t SHEET_FRAMES = 16;

// The source frame each of the 16 cells shows. Up to 16 frames are each held for a number of cells
// in proportion to its delay, every frame at least one; more are sampled at the start of each cell.
std::array<std::size_t, SHEET_FRAMES> frame_cells(const std::vector<std::uint32_t>& delays_ms);

}  // namespace pelu::make
