// An open pack archive: libzip's handle, closed on every path.
#pragma once

#include <zip.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace pelu::pack {

struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// Takes ownership of `fd` whatever the outcome. On failure, the message for a
// file that is no readable ZIP archive.
std::expected<Archive, std::string> open_archive_fd(int fd);

// `bytes` must outlive the archive.
std::expected<Archive, std::string> open_archive_bytes(std::span<const std::byte> bytes);

}  // namespace pelu::pack
