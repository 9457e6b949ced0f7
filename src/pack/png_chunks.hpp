// The chunk list of a PNG file, which the sheet checks, the checker and the maker's APNG reader
// all walk, and the chunks the maker writes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelu::pack {

inline constexpr std::size_t PNG_SIGNATURE_BYTES = 8;
inline constexpr std::size_t PNG_CHUNK_FRAME_BYTES = 12;  // length, type, checksum

struct PngChunk {
  std::string_view type;
  std::string_view data;
  std::size_t end = 0;  // offset just past the chunk's checksum
};

// Whole chunks from after the signature up to and including IEND; a chunk that runs past the
// end of the bytes ends the list. Checksums are not looked at.
std::vector<PngChunk> png_chunks(std::string_view png);

std::uint32_t png_u32(std::string_view bytes, std::size_t at);
// `value` big-endian at the end of `out`, as a chunk's numbers are written.
void put_png_u32(std::string& out, std::uint32_t value);
// One whole chunk: its length, type, data and checksum.
std::string png_chunk(std::string_view type, std::string_view data);

}  // namespace pelu::pack
