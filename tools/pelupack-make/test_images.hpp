// Images for the maker's tests, drawn and encoded on the spot in every format it reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "animation.hpp"

namespace pelu::make::testing {

// A round figure with two eyes, `size` px tall, its feet `lift` px above the bottom of a
// `width` × `height` canvas and its middle `shift` px right of the centre.
Image figure(std::uint32_t width, std::uint32_t height, std::uint32_t size, double shift = 0, double lift = 0);

// One frame of a breathing loop of `count`: the figure rises and falls by up to 3 px.
Image breathing(std::uint32_t edge, std::uint32_t size, std::size_t frame, std::size_t count);

struct GifFrame {
  Image image;  // drawn at (left, top) of the canvas
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  int delay_cs = 10;
  int disposal = 0;  // giflib's DISPOSE_*
};
std::string gif_of(std::uint32_t width, std::uint32_t height, const std::vector<GifFrame>& frames);

std::string webp_of(const std::vector<Image>& frames, int delay_ms);

struct ApngFrame {
  Image image;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint16_t delay_num = 1;
  std::uint16_t delay_den = 10;
  std::uint8_t dispose = 0;
  std::uint8_t blend = 0;
};
// `hidden_default`: the IDAT image is not part of the animation.
std::string apng_of(std::uint32_t width, std::uint32_t height, const std::vector<ApngFrame>& frames,
                    bool hidden_default = false);

std::string png_of(const Image& image);

}  // namespace pelu::make::testing
