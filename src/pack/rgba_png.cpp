/*
 * Encodes raw RGBA pixels to a PNG in memory through one libspng context, which is freed on every
 * way out. The options and the header have to be set before the encode call, and the first libspng
 * error ends the work and is returned.
 */
#include "pack/rgba_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace pelu::pack {

std::expected<std::string, int> rgba_png(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!context) return std::unexpected(SPNG_EMEM);
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // zlib's default level, named: the maker's sheets and the checker's estimate of them agree on it.
  spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int error = spng_set_ihdr(context.get(), &header)) return std::unexpected(error);
  // Finalizing writes the end of the file too, so the buffer fetched next is a complete PNG.
  if (int error = spng_encode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return std::unexpected(error);
  std::size_t size = 0;
  int error = 0;
  // libspng passes ownership of this malloc'd buffer to the caller, hence the copy and the free.
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr) return std::unexpected(error);
  std::string png(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return png;
}

}  // namespace pelu::pack
