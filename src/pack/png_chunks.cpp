/*
 * Reads and writes the framing of PNG chunks: a big-endian length, a four-byte type, the data and
 * a checksum. The list it returns holds views into the caller's bytes, which must outlive it.
 */
#include "pack/png_chunks.hpp"

#include <zlib.h>

namespace pelu::pack {

std::uint32_t png_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Without the unsigned cast a byte of 0x80 or more would sign-extend and overwrite the higher
  // bits.
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put_png_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string out;
  put_png_u32(out, static_cast<std::uint32_t>(data.size()));
  out.append(type).append(data);
  // The checksum covers the type and the data.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), static_cast<uInt>(out.size() - 4));
  put_png_u32(out, static_cast<std::uint32_t>(crc));
  return out;
}

std::vector<PngChunk> png_chunks(std::string_view png) {
  std::vector<PngChunk> chunks;
  std::size_t at = PNG_SIGNATURE_BYTES;
  while (at + PNG_CHUNK_FRAME_BYTES <= png.size()) {
    const std::uint64_t length = png_u32(png, at);
    // The loop condition keeps this subtraction from wrapping. With 33 bytes and `at` 8, a length
    // of 13 just fits and `end` becomes 33.
    if (length > png.size() - at - PNG_CHUNK_FRAME_BYTES) break;
    const std::size_t end = at + PNG_CHUNK_FRAME_BYTES + length;
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length), end});
    at = end;
    if (chunks.back().type == "IEND") break;
  }
  return chunks;
}

}  // namespace pelu::pack
