// One holder at a time for a file: an exclusive flock, held while the FileLock lives and released by
// the kernel when the process ends however it ends, so no stale lock outlives a crash.
#pragma once

#include <expected>
#include <filesystem>

namespace pelu::shell {

class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

enum class LockRefusal {
  held_elsewhere,  // another open of the file holds it, in this process or another
  cannot_open,     // the file cannot be made or opened: a link in its place, a folder that cannot be written
};

// Creates `file` when it is missing (mode 0600) and locks it without waiting. A link in its place is
// never followed, and the lock is not inherited by programs this process starts.
std::expected<FileLock, LockRefusal> lock_file(const std::filesystem::path& file);

}  // namespace pelu::shell
