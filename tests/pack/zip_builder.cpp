/*
 * Writes ZIP archives in memory with libzip and then patches chosen header fields, so that tests
 * can obtain archives whose headers disagree with their content. `zip_archive` makes the bytes,
 * and the setters change them in place after `find_headers` has located the entry. ZIP keeps these
 * fields in both a local header and a central record, so each setter writes both. Every patch
 * keeps the field's width, so no offset moves and setters can be combined.
 */
#include "zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace pelu::pack::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("zip builder: ") + what);
}

std::uint32_t get_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // ZIP numbers are little-endian, so the highest byte is taken first: `50 4b 01 02` becomes
  // 0x02014b50. The cast stops bytes above 0x7f from being sign-extended, and `at` throws on a cut
  // archive.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

std::uint16_t get_u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<char>(value);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}

struct Headers {
  std::size_t local;
  std::size_t central;
};

// Walks the central directory from the end record and returns both header offsets of the first
// entry with this name; a later duplicate is not reached.
Headers find_headers(const std::string& archive, std::string_view name) {
  const std::size_t end_record = archive.rfind(std::string("PK\x05\x06", 4));
  check(end_record != std::string::npos, "no end of central directory");
  const std::uint16_t count = get_u16(archive, end_record + 10);
  std::size_t at = get_u32(archive, end_record + 16);
  for (std::uint16_t i = 0; i < count; ++i) {
    check(get_u32(archive, at) == 0x02014b50, "bad central directory record");
    const std::uint16_t name_length = get_u16(archive, at + 28);
    // A record has 46 fixed bytes, then name, extra field and comment. For `manifest.json` with
    // neither of the last two, the next record starts 59 bytes on.
    const std::size_t record_length = 46 + name_length + get_u16(archive, at + 30) + get_u16(archive, at + 32);
    if (std::string_view(archive).substr(at + 46, name_length) == name) return {get_u32(archive, at + 42), at};
    at += record_length;
  }
  throw std::runtime_error("zip builder: no entry " + std::string(name));
}

}  // namespace

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  check(buffer != nullptr, "buffer source");
  // The archive takes over one reference to the buffer and drops it on closing; this extra one
  // keeps the bytes readable afterwards.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  check(archive != nullptr, "open");
  for (const auto& entry : entries) {
    if (entry.name.ends_with('/')) {
      check(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW) >= 0, "add directory");
      continue;
    }
    // The zero means libzip does not own the data. It is read only in `zip_close`, so `entries`
    // must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    check(data != nullptr, "entry source");
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW);
    check(index >= 0, "add entry");
    // If both flags are set, bzip2 wins.
    const zip_int32_t method = entry.bzip2 ? ZIP_CM_BZIP2 : entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    check(zip_set_file_compression(archive, index, method, 0) == 0, "compression");
  }
  check(zip_close(archive) == 0, "close");

  zip_stat_t stat;
  check(zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0, "reopen");
  std::string bytes(stat.size, '\0');
  check(zip_source_read(buffer, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()), "read back");
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

void set_declared_size(std::string& archive, std::string_view name, std::uint32_t size) {
  const Headers h = find_headers(archive, name);
  put_u32(archive, h.local + 22, size);
  put_u32(archive, h.central + 24, size);
}

void set_encrypted_flag(std::string& archive, std::string_view name) {
  const Headers h = find_headers(archive, name);
  // Bit 0 marks encryption; the other flags are kept and the data stays as it was.
  put_u16(archive, h.local + 6, get_u16(archive, h.local + 6) | 1);
  put_u16(archive, h.central + 8, get_u16(archive, h.central + 8) | 1);
}

void set_crc(std::string& archive, std::string_view name, std::uint32_t crc) {
  const Headers h = find_headers(archive, name);
  put_u32(archive, h.local + 14, crc);
  put_u32(archive, h.central + 16, crc);
}

void set_method(std::string& archive, std::string_view name, std::uint16_t method) {
  const Headers h = find_headers(archive, name);
  put_u16(archive, h.local + 8, method);
  put_u16(archive, h.central + 10, method);
}

std::string png_sheet(std::uint32_t width, std::uint32_t height, std::size_t total_bytes) {
  // The explicit length keeps the NUL bytes: 8 of signature, 4 of chunk length and 4 of chunk
  // type.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    // PNG numbers are big-endian, so 1024 is written as `00 00 04 00`.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
  }
  // The header takes 24 bytes; a larger total is padded with zeros, a smaller one cuts the header
  // short.
  bytes.resize(total_bytes, '\0');
  return bytes;
}

}  // namespace pelu::pack::testing
