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

TEST(ProcessMemory, ReadsTheAnonymousTotal) {
  EXPECT_EQ(anonymous_bytes("Rss:  62100 kB\nPss_Anon:   11076 kB\nAnonymous:         11076 kB\nKSM: 0 kB\n"),
            11076u * 1024);
  EXPECT_EQ(anonymous_bytes("Rss: 1 kB\nAnonymous: 0 kB\n"), 0u);
  EXPECT_EQ(anonymous_bytes("Rss: 1 kB\nPss_Anon: 5 kB\n"), std::nullopt);  // no total of its own
  EXPECT_EQ(anonymous_bytes("Rss: 1 kB\nAnonymous: lots\n"), std::nullopt);
}

// A child that names itself and dirties 64 MiB is found among this process's children with them.
TEST(ProcessMemory, FindsAChildByNameAndSeesItsMemory) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_NAME, "pelu-test-child");
    std::vector<char> memory(64 << 20);
    std::memset(memory.data(), 1, memory.size());
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto children = child_processes("pelu-test-child");
  const auto used = anonymous_memory(child);
  kill(child, SIGKILL);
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
