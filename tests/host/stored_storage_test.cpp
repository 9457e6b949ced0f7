// Reading WebKit's local-storage database of an earlier run without writing: the databases here are
// made by SQLite itself, in the journal mode WebKit uses, and copied while their writer still has them
// open, as a run that was killed (or a full disk) leaves them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/stored_storage.hpp"

namespace pelu {
namespace {

namespace fs = std::filesystem;
using shell::StoredItem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelu-stored-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// A database with WebKit's table, kept open in write-ahead-log mode with no automatic checkpoint, so
// what it writes stays in the log until `snapshot` has copied the files.
class Writer {
 public:
  explicit Writer(const fs::path& path) : path_(path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)");
  }
  ~Writer() { sqlite3_close(db_); }

  void set(const std::u16string& key, const std::u16string& value) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO ItemTable VALUES (?, ?)", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text16(statement, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 2, value.data(), static_cast<int>(value.size() * 2), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  void run(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Moves everything logged so far into the database file.
  void checkpoint() { run("PRAGMA wal_checkpoint(FULL)"); }

  // The database and its log as they are on disk now, under `to`.
  void snapshot(const fs::path& to) const {
    fs::copy_file(path_, to, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(path_).concat("-wal"), fs::path(to).concat("-wal"), fs::copy_options::overwrite_existing);
  }

 private:
  fs::path path_;
  sqlite3* db_ = nullptr;
};

std::vector<std::pair<std::u16string, std::u16string>> pairs(const std::vector<StoredItem>& items) {
  std::vector<std::pair<std::u16string, std::u16string>> result;
  for (const auto& item : items) result.emplace_back(item.key, item.value);
  std::sort(result.begin(), result.end());
  return result;
}

TEST(StoredStorage, ReadsTheDatabaseWithWhatItsLogCommitted) {
  TempFolder folder;
  Writer writer(folder.root() / "live.localstorage");
  writer.set(u"in the file", u"checkpointed");
  writer.set(u"changed", u"old");
  writer.set(u"removed", u"soon gone");
  writer.checkpoint();
  writer.set(u"changed", u"new");
  writer.run("DELETE FROM ItemTable WHERE key = 'removed'");
  // JavaScript strings: a lone surrogate, a pair, quotes and a NUL are kept as they are.
  const std::u16string odd = {u'a', 0xd800, u'"', 0xd83d, 0xdc31, u'\0', u'中'};
  writer.set(u"only in the log", odd);
  const fs::path copy = folder.root() / "copy.localstorage";
  writer.snapshot(copy);

  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"changed", u"new"}, {u"in the file", u"checkpointed"}, {u"only in the log", odd}};
  EXPECT_EQ(pairs(shell::read_stored_storage(copy)), expected);
  // Nothing was written beside it: no index of the log, no journal.
  EXPECT_FALSE(fs::exists(fs::path(copy).concat("-shm")));
  EXPECT_FALSE(fs::exists(fs::path(copy).concat("-journal")));
}

TEST(StoredStorage, ALogWhoseLastFrameDidNotReachTheDiskWholeKeepsTheTransactionsBefore) {
  TempFolder folder;
  Writer writer(folder.root() / "live.localstorage");
  writer.set(u"first", u"1");
  writer.set(u"second", u"2");
  const fs::path copy = folder.root() / "copy.localstorage";
  writer.snapshot(copy);
  const fs::path log = fs::path(copy).concat("-wal");
  // The end of the last frame, the second insert's commit, as zeros: a write cut off by a full disk.
  std::fstream(log, std::ios::in | std::ios::out | std::ios::binary)
      .seekp(-100, std::ios::end)
      .write(std::string(100, '\0').data(), 100);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"first", u"1"}};
  EXPECT_EQ(pairs(shell::read_stored_storage(copy)), expected);
}

TEST(StoredStorage, NothingWhenTheDatabaseCannotBeRead) {
  TempFolder folder;
  const fs::path root = folder.root();
  struct Case {
    const char* name;
    fs::path database;
  };
  fs::create_directories(root / "a directory.localstorage");
  std::ofstream(root / "garbage.localstorage") << std::string(4096, 'x');
  std::ofstream(root / "other.localstorage").close();
  {
    sqlite3* other = nullptr;
    sqlite3_open((root / "other.localstorage").c_str(), &other);
    sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  ASSERT_EQ(mkfifo((root / "fifo.localstorage").c_str(), 0600), 0);
  fs::create_symlink(root / "gone", root / "dangling.localstorage");
  const Case cases[] = {
      {"missing", root / "missing.localstorage"},
      {"a directory in its place", root / "a directory.localstorage"},
      {"not a database", root / "garbage.localstorage"},
      {"a database without WebKit's table", root / "other.localstorage"},
      {"a FIFO in its place (which would block a read)", root / "fifo.localstorage"},
      {"a link to nothing", root / "dangling.localstorage"},
  };
  for (const Case& c : cases) EXPECT_TRUE(shell::read_stored_storage(c.database).empty()) << c.name;
}

}  // namespace
}  // namespace pelu
