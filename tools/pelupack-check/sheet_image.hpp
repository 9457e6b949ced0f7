// A sprite sheet decoded the way a browser would, and what its file spends on things no one sees.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelu::check {

struct SheetImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, straight alpha, rows top to bottom

  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// On failure, libspng's description of the first fault.
std::expected<SheetImage, std::string> decode_sheet(std::string_view png);

// Whole chunks (length, type, data, checksum) that change no pixel: every ancillary chunk but
// tRNS, which carries transparency. Bytes after IEND count too. A damaged chunk list ends the count.
std::uint64_t unseen_bytes(std::string_view png);

// The size of the same pixels as an 8-bit RGBA PNG with nothing else in it.
std::expected<std::uint64_t, std::string> rgba8_png_bytes(const SheetImage& image);

}  // namespace pelu::check
