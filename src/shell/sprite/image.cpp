/*
 * Turns PNG bytes into premultiplied 32-bit pixels with libspng. The limits are set before the
 * data is handed over, the header then gives the dimensions and the buffer size, and one decode
 * fills that buffer. A last pass packs each pixel into a word.
 */
#include "shell/sprite/image.hpp"

#include <spng.h>

#include <memory>

namespace pelu::shell::sprite {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// a × c / 255, rounded, as pixman and the web view's own painting premultiply.
std::uint32_t premultiplied(std::uint32_t channel, std::uint32_t alpha) {
  // Divides by 255 without a division: channel 200 at alpha 128 gives t = 25728, then (100 +
  // 25728) >> 8 = 100, the rounded value of 100.39.
  const std::uint32_t t = channel * alpha + 0x80;
  return ((t >> 8) + t) >> 8;
}

}  // namespace

std::expected<ArgbImage, std::string> decode_png(std::string_view png, std::uint32_t max_edge) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) return std::unexpected(std::string("out of memory"));
  spng_ctx* ctx = context.get();
  spng_set_image_limits(ctx, max_edge, max_edge);
  spng_set_chunk_limits(ctx, png.size(), png.size());
  spng_ihdr header{};
  std::size_t size = 0;
  // Each later call is skipped once one has failed, so the text returned describes the first
  // failure.
  int error = spng_set_png_buffer(ctx, png.data(), png.size());
  if (!error) error = spng_get_ihdr(ctx, &header);
  if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (error) return std::unexpected(std::string(spng_strerror(error)));

  ArgbImage image{static_cast<int>(header.width), static_cast<int>(header.height), {}};
  image.pixels.resize(size / 4);
  // Decoded straight into the buffer that keeps the result, then rewritten in place pixel by pixel.
  if (int failed = spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return std::unexpected(std::string(spng_strerror(failed)));
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t* rgba = bytes + 4 * i;
    // The word written below overlies the four bytes read here, so all of them must be read before
    // the assignment.
    const std::uint32_t a = rgba[3];
    image.pixels[i] =
        a << 24 | premultiplied(rgba[0], a) << 16 | premultiplied(rgba[1], a) << 8 | premultiplied(rgba[2], a);
  }
  return image;
}

}  // namespace pelu::shell::sprite
