// Building ZIP archives byte by byte, so that fixtures can declare whatever sizes a hostile pack
// would: headers that lie about sizes, ZIP64 fields, tens of thousands of entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelu::testing {

struct ZipEntry {
  std::string name;
  std::string data;          // the bytes as they lie in the archive, compressed or not
  std::uint16_t method = 0;  // 0 stored, 8 deflate
  std::uint16_t flags = 0;   // bit 0: encrypted
  std::uint32_t crc = 0;
  std::uint64_t uncompressed_size = 0;  // as declared in both headers
};

// The PNG signature and a 1024 × 1024 IHDR start, padded with zeros to `size` bytes (at least 24).
std::string png_sheet(std::uint64_t size, std::uint32_t width = 1024, std::uint32_t height = 1024);

// A transparent 1024 × 1024 PNG that decodes, as pack.open asks, brought up to `size` bytes (when
// that is more than it needs) by a private ancillary chunk before its image data.
std::string blank_png_sheet(std::uint64_t size = 0);

ZipEntry stored_entry(std::string name, std::string_view content);
ZipEntry deflated_entry(std::string name, std::string_view content);

// A raw deflate stream that inflates to `size` zero bytes (a multiple of 1 MiB), built without
// compressing them: one independently flushed block of 1 MiB is repeated.
std::string deflated_zeros(std::uint64_t size);

// Local headers, data, central directory and end record; ZIP64 fields where the values need them.
std::string zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace pelu::testing
