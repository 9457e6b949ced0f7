// A sprite sheet decoded the way a browser would, and what its file spends on things no one sees.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "pack/still_png.hpp"

namespace pelu::check {

struct SheetImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, straight alpha, rows top to bottom

  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// On failure, why the player cannot show it: an animated PNG, or libspng's words for the first fault.
std::expected<SheetImage, pack::StillPngFault> decode_sheet(std::string_view png);

// Bytes that change no pixel: whole chunks (length, type, data, checksum) of every ancillary kind
// but tRNS, which carries transparency; image data after the end of its compressed stream; bytes
// after IEND. A damaged chunk list or image data ends the count.
std::uint64_t unseen_bytes(std::string_view png);

// The size of the same pixels as an 8-bit RGBA PNG with nothing else in it.
std::expected<std::uint64_t, std::string> rgba8_png_bytes(const SheetImage& image);

}  // namespace pelu::check
