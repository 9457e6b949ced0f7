/*
 * Adds the entries to a zip in the order given, each with the same date, mode and host system, so
 * none of these vary between runs. The loop only registers entries; libzip reads and compresses
 * their data in zip_close, so write errors can first appear there. Each failure after opening
 * copies the message, then discards the archive.
 */
#include "archive.hpp"

#include <zip.h>

namespace pelu::make {
namespace {

// 2025-01-01 00:00:00 in MS-DOS form. Set as DOS fields rather than a time_t, which libzip
// would convert through the local time zone.
constexpr zip_uint16_t DOS_DATE = ((2025 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t DOS_TIME = 0;
// The upper 16 bits of the external attributes hold the Unix mode, here a regular file with 0644.
constexpr zip_uint32_t UNIX_MODE_0644 = 0100644u << 16;

// Returns a copy, because the text belongs to the handle and is gone after zip_discard.
std::string zip_message(zip_t* archive) { return zip_strerror(archive); }

}  // namespace

std::expected<void, std::string> write_archive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    std::string message = path + ": " + zip_error_strerror(&details);
    zip_error_fini(&details);
    return std::unexpected(message);
  }
  for (const ArchiveEntry& entry : entries) {
    // The data outlives the archive handle, so libzip may read it in place at close.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds.
      if (source != nullptr) zip_source_free(source);
      std::string message = path + ": " + entry.name + ": " + zip_message(archive);
      zip_discard(archive);
      return std::unexpected(message);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const bool set = zip_set_file_compression(archive, i, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                              entry.deflate ? 9 : 0) == 0 &&
                     zip_file_set_dostime(archive, i, DOS_TIME, DOS_DATE, 0) == 0 &&
                     zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, UNIX_MODE_0644) == 0;
    if (!set) {
      std::string message = path + ": " + entry.name + ": " + zip_message(archive);
      zip_discard(archive);
      return std::unexpected(message);
    }
  }
  if (zip_close(archive) != 0) {
    std::string message = path + ": " + zip_message(archive);
    // A failed zip_close leaves the handle open, so it still has to be released.
    zip_discard(archive);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace pelu::make
