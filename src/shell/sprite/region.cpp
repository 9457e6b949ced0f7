/*
 * Converts pixel masks to banded rectangle lists and transforms those lists. region_of scans each
 * row into spans and merges equal neighbouring rows; blocks_of first reduces the mask to a coarse
 * grid, reuses region_of and scales the result back. Mirroring and translation keep the band
 * order.
 */
#include "shell/sprite/region.hpp"

#include <algorithm>
#include <utility>

namespace pelu::shell::sprite {
namespace {

struct Span {
  int x;
  int width;
  bool operator==(const Span&) const = default;
};

}  // namespace

Region region_of(const Mask& mask) {
  Region region;
  std::vector<Span> band;  // the spans of the band being grown, which started at `band_y`
  int band_y = 0;
  std::vector<Span> row;
  auto close_band = [&](int end_y) {
    for (const Span& span : band) region.push_back({span.x, band_y, span.width, end_y - band_y});
  };
  for (int y = 0; y < mask.height; ++y) {
    row.clear();
    const std::uint8_t* bits = &mask.bits[std::size_t(y) * mask.width];
    for (int x = 0; x < mask.width;) {
      if (!bits[x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < mask.width && bits[x]) ++x;
      row.push_back({start, x - start});
    }
    // An equal row just extends the band. Blank rows form an empty band, which adds no rectangles
    // when closed, so gaps need no special case.
    if (row == band) continue;
    close_band(y);
    band = row;
    band_y = y;
  }
  close_band(mask.height);
  return region;
}

namespace {

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 8 gives -1, not 0,
// which keeps the grid even across the origin.
int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

Region blocks_of(const Mask& mask, int x, int y, int block) {
  const int left = floor_div(x, block);
  const int top = floor_div(y, block);
  // Sized from the first and last pixel: x = -3, width 10 and block 8 cover columns -1 to 0, two
  // in all.
  Mask coarse(floor_div(x + mask.width - 1, block) - left + 1, floor_div(y + mask.height - 1, block) - top + 1);
  for (int row = 0; row < mask.height; ++row)
    for (int column = 0; column < mask.width; ++column)
      if (mask.at(column, row)) coarse.at(floor_div(x + column, block) - left, floor_div(y + row, block) - top) = 1;
  Region region = region_of(coarse);
  for (Rect& r : region) r = {(left + r.x) * block, (top + r.y) * block, r.width * block, r.height * block};
  return region;
}

Region mirrored(const Region& region, int width) {
  Region flipped;
  flipped.reserve(region.size());
  for (auto band = region.begin(); band != region.end();) {
    auto end = std::find_if(band, region.end(), [&](const Rect& r) { return r.y != band->y; });
    // Flipping reverses left and right, so each band is walked backwards to stay sorted by x. In a
    // width of 10, a rectangle at 2 of width 3 lands at 5.
    for (auto r = end; r != band;) {
      --r;
      flipped.push_back({width - r->x - r->width, r->y, r->width, r->height});
    }
    band = end;
  }
  return flipped;
}

Region translated(Region region, int dx, int dy) {
  for (Rect& r : region) {
    r.x += dx;
    r.y += dy;
  }
  return region;
}

}  // namespace pelu::shell::sprite
