/*
 * Decodes a PNG sheet to RGBA pixels and works out two sizes: the bytes of the file that change no
 * pixel, and the size of the same pixels written again as a PNG. The first walks the file's chunks
 * and inflates the image data itself; the second starts from the decoded pixels.
 */
#include "sheet_image.hpp"

#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "pack/png_chunks.hpp"
#include "pack/rgba_png.hpp"

namespace pelu::check {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::unexpected<std::string> spng_failure(int error) { return std::unexpected(std::string(spng_strerror(error))); }

// IDAT bytes after the compressed stream has ended, whole IDAT chunks included.
std::uint64_t surplus_image_data(const std::vector<pack::PngChunk>& chunks) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 0;
  std::array<unsigned char, 64 * 1024> sink;
  bool ended = false;
  std::uint64_t surplus = 0;
  for (const auto& chunk : chunks) {
    if (chunk.type != "IDAT") continue;
    if (ended) {
      surplus += pack::PNG_CHUNK_FRAME_BYTES + chunk.data.size();
      continue;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data.data()));
    stream.avail_in = uInt(chunk.data.size());
    while (stream.avail_in > 0 && !ended) {
      stream.next_out = sink.data();
      stream.avail_out = uInt(sink.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended = true;
        // What zlib left unread in this chunk lies past the stream's end: 1000 bytes with the end
        // after 990 add 10.
        surplus += stream.avail_in;
      } else if (status != Z_OK) {
        inflateEnd(&stream);
        return surplus;
      }
    }
  }
  inflateEnd(&stream);
  return surplus;
}

}  // namespace

std::expected<SheetImage, pack::StillPngFault> decode_sheet(std::string_view png) {
  SheetImage image;
  if (auto fault = pack::still_png_fault(png, &image.rgba)) return std::unexpected(std::move(*fault));
  // It decoded, so its header is whole.
  image.width = pack::png_u32(png, 16);
  // A PNG opens with 8 signature bytes, then 8 for the IHDR chunk's length and type, so width sits
  // at 16, height at 20 and bit depth at 24.
  image.height = pack::png_u32(png, 20);
  image.bit_depth = std::uint8_t(png[24]);
  return image;
}

std::uint64_t unseen_bytes(std::string_view png) {
  const auto chunks = pack::png_chunks(png);
  std::uint64_t unseen = surplus_image_data(chunks);
  for (const auto& chunk : chunks) {
    // Bit 0x20 makes the first letter lowercase, PNG's mark for a chunk decoders may skip: set in
    // tEXt, clear in IDAT. tRNS has it too but carries transparency, so it is left out of the
    // count.
    const bool ancillary = (chunk.type[0] & 0x20) != 0;
    if (ancillary && chunk.type != "tRNS") unseen += pack::PNG_CHUNK_FRAME_BYTES + chunk.data.size();
  }
  if (!chunks.empty() && chunks.back().type == "IEND") unseen += png.size() - chunks.back().end;
  return unseen;
}
// Runs a full encode and keeps only its length.
std::expected<std::uint64_t, std::string> rgba8_png_bytes(const SheetImage& image) {
  const auto png = pack::rgba_png(image.width, image.height, image.rgba);
  if (!png) return spng_failure(png.error());
  return png->size();
}

}  // namespace pelu::check
