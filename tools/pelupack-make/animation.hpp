// A picture or an animation as the maker reads it: whole frames on one canvas, each with how long
// it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelu::make {

// 8-bit RGBA with straight alpha, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  Image() = default;
  Image(std::uint32_t width, std::uint32_t height)
      : width(width), height(height), rgba(std::size_t(width) * height * 4, 0) {}
  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return &rgba[(std::size_t(y) * width + x) * 4]; }
  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

struct Frame {
  Image image;  // the whole canvas as it shows while this frame is on
  std::uint32_t delay_ms = 0;
};

struct Animation {
  std::vector<Frame> frames;
  bool timed = false;  // the delays are the source's own (an animated file), not made up
};

// What one input file may cost, checked before its pixels are decoded.
struct Limits {
  std::uint32_t max_frames = 1000;
  std::uint32_t max_edge_px = 4096;
  std::uint64_t max_total_pixels = 64ull * 1024 * 1024;  // every frame's canvas together: 256 MiB
};

}  // namespace pelu::make
