#include "sheet_image.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "pack/format.hpp"

namespace pelu::check {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::unexpected<std::string> spng_failure(int error) { return std::unexpected(std::string(spng_strerror(error))); }

}  // namespace

std::expected<SheetImage, std::string> decode_sheet(std::string_view png) {
  const Context context(spng_ctx_new(0));
  if (!context) return std::unexpected(std::string("out of memory"));
  // The loader has already held the header to 1024 × 1024; these limits keep a lying file from
  // costing more than such a sheet.
  spng_set_image_limits(context.get(), pack::SHEET_EDGE_PX, pack::SHEET_EDGE_PX);
  spng_set_chunk_limits(context.get(), png.size(), png.size());
  if (int error = spng_set_png_buffer(context.get(), png.data(), png.size())) return spng_failure(error);
  spng_ihdr header{};
  if (int error = spng_get_ihdr(context.get(), &header)) return spng_failure(error);
  std::size_t size = 0;
  if (int error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size)) return spng_failure(error);
  SheetImage image{header.width, header.height, header.bit_depth, std::vector<std::uint8_t>(size)};
  if (int error = spng_decode_image(context.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return spng_failure(error);
  }
  return image;
}

std::uint64_t unseen_bytes(std::string_view png) {
  constexpr std::size_t SIGNATURE_BYTES = 8;
  constexpr std::size_t CHUNK_FRAME_BYTES = 12;  // length, type, checksum
  std::uint64_t unseen = 0;
  std::size_t at = SIGNATURE_BYTES;
  while (at + CHUNK_FRAME_BYTES <= png.size()) {
    const std::uint64_t chunk = CHUNK_FRAME_BYTES + std::uint64_t(be32(png, at));
    if (chunk > png.size() - at) break;
    const std::string_view type = png.substr(at + 4, 4);
    at += chunk;
    if (type == "IEND") return unseen + (png.size() - at);
    const bool ancillary = (type[0] & 0x20) != 0;
    if (ancillary && type != "tRNS") unseen += chunk;
  }
  return unseen;
}

std::expected<std::uint64_t, std::string> rgba8_png_bytes(const SheetImage& image) {
  const Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return std::unexpected(std::string("out of memory"));
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int error = spng_set_ihdr(context.get(), &header)) return spng_failure(error);
  if (int error =
          spng_encode_image(context.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    return spng_failure(error);
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr) return spng_failure(error);
  std::free(buffer);
  return size;
}

}  // namespace pelu::check
