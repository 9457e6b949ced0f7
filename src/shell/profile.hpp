// Whether the per-user profile can keep the page's local storage. The web view tells the page nothing
// when it cannot open its database (a full disk, a directory or a dangling link in the file's place):
// it deletes a database it cannot write, and the page would see empty storage and write its defaults
// over settings it never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pelu::shell {

// The program's per-user profile, the same folder on every run: $XDG_DATA_HOME/<identifier>, else
// ~/.local/share/<identifier>. The web view keeps its storage under it, the host the packs it makes.
std::filesystem::path profile_folder(std::string_view identifier);

// Room the database needs to open: its 32 KiB index file and the journal of a few writes.
inline constexpr std::uintmax_t PROFILE_MIN_FREE_BYTES = 1 << 20;

// Creates the database's folder when it is missing, then: the folder can be read and written and has
// `min_free` bytes of room, and the database and its journal files are, where present, regular files
// that can be read and written. Decided once at start, before the web view opens the database.
bool storage_usable(const std::filesystem::path& database, std::uintmax_t min_free = PROFILE_MIN_FREE_BYTES);

}  // namespace pelu::shell
