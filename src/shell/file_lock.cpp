/*
 * Opens or creates the lock file, takes the flock on that descriptor and hands the descriptor to a
 * FileLock. Closing it gives the lock up, so moves pass the descriptor on and leave -1 behind,
 * which the destructor skips.
 */
#include "shell/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelu::shell {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::expected<FileLock, LockRefusal> lock_file(const std::filesystem::path& file) {
  // Close-on-exec: a web process that outlives a killed program must not keep the next start out.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return std::unexpected(LockRefusal::cannot_open);
  // Owned from here on, so a refusal below closes the descriptor too.
  FileLock lock(fd);
  int locked;
  // A signal may interrupt even a call that does not wait; only then is it tried again.
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0)
    return std::unexpected(errno == EWOULDBLOCK ? LockRefusal::held_elsewhere : LockRefusal::cannot_open);
  return lock;
}

}  // namespace pelu::shell
