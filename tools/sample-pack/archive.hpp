#pragma once

#include "png.hpp"

#include <expected>
#include <string>
#include <vector>

namespace pelu::sample {

struct ArchiveEntry {
    std::string name;
    Bytes data;
    bool deflate = false;
};

// Writes the entries in the order given, all with one fixed time and mode, so equal entries
// always give an equal file.
std::expected<void, std::string> write_archive(const std::string& path, const std::vector<ArchiveEntry>& entries);

}  // namespace pelu::sample
