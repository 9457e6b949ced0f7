// Areas of pixels as lists of rectangles, the form X11 shapes and GTK's redraws take.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/window_geometry.hpp"

namespace pelu::shell::sprite {

// Disjoint rectangles in bands: sorted by y, then x; the rectangles of one band share their y and
// height, and neighbouring bands with the same spans are one band (X11's YXBanded order).
using Region = std::vector<Rect>;

// A set of pixels: one byte a pixel, non-zero for those in it, rows without padding.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;

  Mask(int width, int height) : width(width), height(height), bits(std::size_t(width) * height) {}
  std::uint8_t& at(int x, int y) { return bits[std::size_t(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return bits[std::size_t(y) * width + x]; }
};

Region region_of(const Mask& mask);
// The squares of `block` px holding a pixel of the mask, whose corner lies at (`x`, `y`); squares
// are aligned on multiples of `block` from 0, so that regions of different masks meet on one grid.
Region blocks_of(const Mask& mask, int x, int y, int block);

// Flipped left to right within an area of `width` pixels starting at 0.
Region mirrored(const Region& region, int width);
Region translated(Region region, int dx, int dy);

}  // namespace pelu::shell::sprite
