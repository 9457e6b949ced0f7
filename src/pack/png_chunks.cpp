#include "pack/png_chunks.hpp"

namespace pelu::pack {

std::uint32_t png_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::vector<PngChunk> png_chunks(std::string_view png) {
  std::vector<PngChunk> chunks;
  std::size_t at = PNG_SIGNATURE_BYTES;
  while (at + PNG_CHUNK_FRAME_BYTES <= png.size()) {
    const std::uint64_t length = png_u32(png, at);
    if (length > png.size() - at - PNG_CHUNK_FRAME_BYTES) break;
    const std::size_t end = at + PNG_CHUNK_FRAME_BYTES + length;
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length), end});
    at = end;
    if (chunks.back().type == "IEND") break;
  }
  return chunks;
}

}  // namespace pelu::pack
