/*
 * Checks shell::storage_usable, which tells whether the page's storage database can be opened at a
 * given path. Each case lays out a profile in a folder of its own, with links, directories or
 * files in the places of the database, its journals or its folder, and compares the verdict. A
 * last test pins the side effect: the missing folder is created but the database is not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "shell/profile.hpp"

namespace pelu {
namespace {

namespace fs = std::filesystem;

// Each instance is a separate folder, removed with everything in it when it goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelu-profile-XXXXXX").string();
    // The pattern is overwritten with the real name, so it must be a writable buffer.
    root_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

void write(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "stored";
}

// A layout to build and the verdict expected for it; rows that name no limit use the default for
// free space.
struct ProfileCase {
  const char* name;
  // Lays out the profile under `data`; the database is data/localstorage/origin.localstorage.
  std::function<void(const fs::path& data, const fs::path& database)> lay_out;
  bool usable;
  // The last case sets this to the largest value the type holds. No disk has that much free, so
  // the same layout that passes above is refused for room alone.
  std::uintmax_t min_free = shell::PROFILE_MIN_FREE_BYTES;
};

TEST(ProfileStorage, UsableOnlyWhenTheDatabaseCanBeOpened) {
  // A link is judged by where it leads: one to an existing file is usable and a dangling one is
  // not. For the file in the folder's place, the parent path itself is written as a file, so no
  // database could be made under it.
  const ProfileCase cases[] = {
      {"a first start: nothing there yet", [](const fs::path&, const fs::path&) {}, true},
      {"a database from an earlier run", [](const fs::path&, const fs::path& db) { write(db); }, true},
      {"the database and its journal files",
       [](const fs::path&, const fs::path& db) {
         write(db);
         write(fs::path(db).concat("-wal"));
         write(fs::path(db).concat("-shm"));
       },
       true},
      {"a link to a database elsewhere",
       [](const fs::path& data, const fs::path& db) {
         write(data / "elsewhere");
         fs::create_directories(db.parent_path());
         fs::create_symlink(data / "elsewhere", db);
       },
       true},
      {"a directory in the database's place", [](const fs::path&, const fs::path& db) { fs::create_directories(db); },
       false},
      {"a link that leads nowhere",
       [](const fs::path& data, const fs::path& db) {
         fs::create_directories(db.parent_path());
         fs::create_symlink(data / "gone", db);
       },
       false},
      {"a directory in the journal's place",
       [](const fs::path&, const fs::path& db) {
         write(db);
         fs::create_directories(fs::path(db).concat("-wal"));
       },
       false},
      {"a file in the folder's place", [](const fs::path&, const fs::path& db) { write(db.parent_path()); }, false},
      {"less room than the database needs", [](const fs::path&, const fs::path& db) { write(db); }, false, UINTMAX_MAX},
  };
  for (const ProfileCase& test : cases) {
    // Made anew inside the loop, so that no case sees the files of the one before.
    TempFolder temp;
    const fs::path data = temp.root() / "data";
    const fs::path database = data / "localstorage" / "origin.localstorage";
    // Gets data as well as the database path, for the cases that put a link's target outside the
    // storage folder.
    test.lay_out(data, database);
    EXPECT_EQ(shell::storage_usable(database, test.min_free), test.usable) << test.name;
  }
}

TEST(ProfileStorage, AMissingFolderIsMadeForTheDatabase) {
  TempFolder temp;
  const fs::path database = temp.root() / "share" / "data" / "localstorage" / "origin.localstorage";
  ASSERT_TRUE(shell::storage_usable(database));
  EXPECT_TRUE(fs::is_directory(database.parent_path()));
  // Checking must not leave an empty database behind.
  EXPECT_FALSE(fs::exists(database));
}

}  // namespace
}  // namespace pelu
