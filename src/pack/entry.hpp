// Reading one archive entry whole, under a byte limit.
#pragma once

#include <zip.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pelu::pack {

// The entry's decompressed bytes. At most `max_bytes` + 1 bytes are ever
// inflated, whatever size the entry declares.
std::expected<std::string, std::string> read_pack_entry(zip_t* archive, std::string_view name, std::uint64_t max_bytes);

// Absent (no failure) when no entry has exactly this name; otherwise
// read_pack_entry under SHEET_MAX_BYTES.
std::expected<std::optional<std::string>, std::string> read_optional_pack_entry(zip_t* archive, std::string_view name);

}  // namespace pelu::pack
