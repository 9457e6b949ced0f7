#include "shell/profile.hpp"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

namespace pelu::shell {
namespace {

namespace fs = std::filesystem;

bool accessible(const fs::path& path, int mode) { return ::access(path.c_str(), mode) == 0; }

// Absent is fine: the web view creates it. A link is followed; one that leads nowhere is not fine.
bool usable_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (link.type() == fs::file_type::not_found) return true;
  if (error) return false;
  const fs::file_status target = fs::status(path, error);
  return !error && target.type() == fs::file_type::regular && accessible(path, R_OK | W_OK);
}

}  // namespace

fs::path profile_folder(std::string_view identifier) { return fs::path(g_get_user_data_dir()) / identifier; }

bool storage_usable(const fs::path& database, std::uintmax_t min_free) {
  const fs::path folder = database.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error) || !accessible(folder, R_OK | W_OK | X_OK)) return false;
  const fs::space_info space = fs::space(folder, error);
  if (error || space.available < min_free) return false;
  // SQLite keeps its write-ahead journal and its index beside the database.
  constexpr std::array<std::string_view, 3> SUFFIXES = {"", "-wal", "-shm"};
  for (std::string_view suffix : SUFFIXES)
    if (!usable_file(fs::path(database).concat(suffix))) return false;
  return true;
}

}  // namespace pelu::shell
