/*
 * Checks how a process's anonymous memory is worked out, first from statm-style text and then for
 * a real forked child that is looked up by name. The child reports through a pipe once its memory
 * is in use, and is measured before it is killed and reaped.
 */
#include "shell/process_memory.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelu::shell {
namespace {

TEST(ProcessMemory, ReadsResidentLessFileBackedPages) {
  // The third field is taken from the second and multiplied by the page size: 12753 pages of 4096
  // bytes are 52236288.
  EXPECT_EQ(anonymous_bytes("18048173 50621 37868 4 0 4513447 0\n", 4096), (50621u - 37868u) * 4096);
  EXPECT_EQ(anonymous_bytes("100 10 10 1 0 5 0", 4096), 0u);
  EXPECT_EQ(anonymous_bytes("100 10", 4096), std::nullopt);
  EXPECT_EQ(anonymous_bytes("100 10 20 1 0 5 0", 4096), std::nullopt);  // more shared than resident
  EXPECT_EQ(anonymous_bytes("", 4096), std::nullopt);
}

// A child that names itself and dirties 64 MiB is found among this process's children with them.
TEST(ProcessMemory, FindsAChildByNameAndSeesItsMemory) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The name has 15 characters, the most Linux keeps for a thread's name; a longer one would be
    // cut and not match.
    prctl(PR_SET_NAME, "pelu-test-child");
    std::vector<char> memory(64 << 20);
    std::memset(memory.data(), 1, memory.size());
    const char byte = 1;
    // Sent after the memory is written, so the parent cannot measure too early. _exit leaves out
    // the exit handlers inherited from the test program.
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto children = child_processes("pelu-test-child");
  const auto used = anonymous_memory(child);
  kill(child, SIGKILL);
  // Until it is reaped, a killed child remains as a zombie in the process table, and the last two
  // checks could still find it.
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  EXPECT_EQ(children, std::vector<int>{child});
  ASSERT_TRUE(used);
  EXPECT_GE(*used, 64u << 20);
  EXPECT_EQ(anonymous_memory(child), std::nullopt);  // gone
  EXPECT_TRUE(child_processes("pelu-test-child").empty());
}

}  // namespace
}  // namespace pelu::shell
