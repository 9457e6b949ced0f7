// What the page's local storage held in an earlier run, for a run whose profile cannot be written:
// WebKit's database of one origin (an SQLite file and its write-ahead log) read into memory, without
// opening either file for writing, and the page script that puts it into the web view's storage.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pelu::shell {

// One item as the page wrote it: JavaScript strings, so UTF-16 that need not be well-formed.
struct StoredItem {
  std::u16string key;
  std::u16string value;
};

// The items the database at `database` held after its last committed write, its log `database`-wal
// included; none when it cannot be read (missing, not a regular file, damaged, not WebKit's).
std::vector<StoredItem> read_stored_storage(const std::filesystem::path& database);

// A script that sets each item in the page's local storage.
std::string storage_seed_script(std::span<const StoredItem> items);

}  // namespace pelu::shell
