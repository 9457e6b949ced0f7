// Writing a pack archive so that equal contents always give an equal file.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace pelu::make {

struct ArchiveEntry {
  std::string name;
  std::string data;
  bool deflate = false;
};

// Writes the entries in the order given, all with one fixed time and mode. libzip writes a file
// of its own beside `path` and renames it over `path` only when it is whole.
std::expected<void, std::string> write_archive(const std::string& path, const std::vector<ArchiveEntry>& entries);

}  // namespace pelu::make
