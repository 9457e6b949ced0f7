/*
 * Exercises shell::lock_file against a lock file in a new temporary folder for each test. A result
 * converts to true while it holds the lock and otherwise carries a LockRefusal. The tests follow
 * ownership as a lock is moved, released by its last owner and asked for again, and check that
 * neither a symlink nor a spawned program upsets that.
 */
#include "shell/file_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>

extern char** environ;

namespace pelu {
namespace {

namespace fs = std::filesystem;

class FileLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelu-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    file_ = root_ / "instance.lock";
  }
  void TearDown() override {
    // The error code overload keeps a failed cleanup from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path file_;
};

TEST_F(FileLocks, OneHolderAtATime) {
  // Declared outside the block so that the lock outlives the result it was moved from. The
  // moved-from object's destructor must not release it, or the second attempt would succeed.
  std::optional<shell::FileLock> first;
  {
    auto lock = shell::lock_file(file_);
    ASSERT_TRUE(lock);
    first.emplace(std::move(*lock));
  }
  auto second = shell::lock_file(file_);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), shell::LockRefusal::held_elsewhere);
  first.reset();
  EXPECT_TRUE(shell::lock_file(file_)) << "released with its holder";
}

TEST_F(FileLocks, ALinkInItsPlaceIsNeverFollowed) {
  // The dangling link comes first: an open that followed it could create the target, which the
  // exists check below would notice.
  for (bool target_exists : {false, true}) {
    const fs::path target = root_ / "elsewhere";
    if (target_exists) std::ofstream(target) << "keep";
    fs::create_symlink(target, file_);
    auto lock = shell::lock_file(file_);
    ASSERT_FALSE(lock) << target_exists;
    EXPECT_EQ(lock.error(), shell::LockRefusal::cannot_open) << target_exists;
    EXPECT_EQ(fs::exists(target), target_exists) << "nothing made at the link's target";
    if (target_exists) {
      EXPECT_TRUE(shell::lock_file(target)) << "the target is not locked";
    }
    fs::remove(file_);
    fs::remove(target);
  }
}

TEST_F(FileLocks, AProgramStartedMeanwhileDoesNotKeepIt) {
  auto lock = shell::lock_file(file_);
  ASSERT_TRUE(lock);
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  {
    // Moving into a local releases the lock at the end of this block, while the child sleeps on. A
    // descriptor the child had inherited could keep the file locked.
    auto released = std::move(*lock);
  }
  EXPECT_TRUE(shell::lock_file(file_)) << "the child, still running, holds no copy of the lock";
  // The child would otherwise sleep for 30 seconds, and waitpid keeps it from staying behind as a
  // zombie.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace pelu
