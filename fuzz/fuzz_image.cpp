// Raw bytes through one of pelupack-make's image decoders (FUZZ_DECODER). A file must decode into
// whole frames of its canvas, or fail with a message; within small bounds, so each input is quick.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pelu::make::Limits limits{.max_frames = 64, .max_edge_px = 512, .max_total_pixels = 1 << 22};
  const auto animation = pelu::make::FUZZ_DECODER(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (!animation) {
    if (animation.error().empty()) std::abort();
    return 0;
  }
  if (animation->frames.empty() || animation->frames.size() > limits.max_frames) std::abort();
  const auto& first = animation->frames.front().image;
  for (const auto& frame : animation->frames) {
    const auto& image = frame.image;
    if (image.width != first.width || image.height != first.height || image.width > limits.max_edge_px ||
        image.rgba.size() != std::size_t(image.width) * image.height * 4 || frame.delay_ms == 0 && animation->timed) {
      std::fprintf(stderr, "a frame that is not a whole canvas\n");
      std::abort();
    }
  }
  return 0;
}
