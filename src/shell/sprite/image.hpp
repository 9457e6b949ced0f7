// A sheet as the host draws it: decoded once into the pixel layout cairo draws from.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelu::shell::sprite {

// 32-bit pixels with alpha in the high byte and the colour premultiplied by it (cairo's ARGB32 as a
// native 32-bit word), rows top to bottom without padding.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint8_t alpha(int x, int y) const { return static_cast<std::uint8_t>(pixels[std::size_t(y) * width + x] >> 24); }
};

// Any PNG of at most `max_edge` pixels a side; on failure libspng's description of the first fault.
std::expected<ArgbImage, std::string> decode_png(std::string_view png, std::uint32_t max_edge);

}  // namespace pelu::shell::sprite
