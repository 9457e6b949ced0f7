// Where a sheet's frames go in their cells and at what scale: one scale for the whole pack, and the
// frames on a common baseline and centre from the union of their bounds, so the character keeps its
// size and place from sheet to sheet and never jitters or touches its cell's edge. Sheets drawn on
// canvases of one size share their coordinates, and so one union; a sheet on a canvas of its own
// size is placed by its own.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "animation.hpp"
#include "timing.hpp"

namespace pelu::make {

inline constexpr int CELL_PX = 256;
inline constexpr int CELL_MARGIN_PX = 8;  // clear of the cell's edge: the player's drop shadow needs it
inline constexpr int CONTENT_PX = CELL_PX - 2 * CELL_MARGIN_PX;
inline constexpr int BASELINE_PX = CELL_PX - CELL_MARGIN_PX;
inline constexpr int PIXEL_ART_MAX_COLOURS = 64;

// The pixels that are not fully transparent; right and bottom exclusive.
struct Bounds {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  std::uint32_t width() const { return right - left; }
  std::uint32_t height() const { return bottom - top; }
  Bounds united(const Bounds& other) const;
};

Bounds image_bounds(const Image& image);

// The 16 frames of one sheet, in cell order (a held frame appears in several cells).
using Cells = std::array<const Image*, SHEET_FRAMES>;

Bounds cells_bounds(const Cells& cells);

struct Drawing {
  double scale = 1;
  bool nearest = false;  // pixel art: every source pixel a square of whole pixels
};

// `placements`: the union each sheet is placed by. `pixel_art`: as the user says, or detected when nullopt. Pixel art
// is drawn only with fully opaque or transparent pixels in at most 64 colours, and is either small enough to be
// enlarged at least twofold or already drawn enlarged in square blocks; it is then enlarged by a whole number of its
// own pixels, where a smooth picture is scaled with cairo's filter. Every placement must be non-empty.
Drawing choose_drawing(const std::vector<Cells>& sheets, const std::vector<Bounds>& placements,
                       std::optional<bool> pixel_art);

// The 1024 × 1024 sheet, 4 × 4 cells left to right, top to bottom, `placement` centred on each
// cell and standing on its baseline.
Image draw_sheet(const Cells& cells, const Bounds& placement, const Drawing& drawing);

}  // namespace pelu::make
