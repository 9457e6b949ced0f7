// Pack archives built inside the tests: with libzip, then patched byte by byte
// for what libzip will not write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelu::pack::testing {

struct ZipEntry {
  std::string name;  // stored as these exact bytes; a trailing "/" makes a directory entry
  std::string data;
  bool deflate = true;
  bool bzip2 = false;  // a method libzip reads but packs may not use; overrides `deflate`
};

std::string zip_archive(const std::vector<ZipEntry>& entries);

inline std::span<const std::byte> as_bytes(const std::string& archive) {
  return std::as_bytes(std::span(archive.data(), archive.size()));
}

// Each patch edits the entry's local header and its central directory record alike.
void set_declared_size(std::string& archive, std::string_view name, std::uint32_t size);
void set_encrypted_flag(std::string& archive, std::string_view name);
void set_crc(std::string& archive, std::string_view name, std::uint32_t crc);
void set_method(std::string& archive, std::string_view name, std::uint16_t method);

// The 24 bytes the image rule reads (signature, IHDR length and type, width, height),
// followed by zeros up to `total_bytes`.
std::string png_sheet(std::uint32_t width = 1024, std::uint32_t height = 1024, std::size_t total_bytes = 24);

}  // namespace pelu::pack::testing
