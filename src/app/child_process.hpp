// A helper program run to its end, or to a time limit, with its output collected.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace pelu::app {

struct ChildEnd {
  std::string output;      // standard output and standard error, as they interleaved
  bool timed_out = false;  // ended by us at the limit
  bool exited = false;     // else ended by a signal
  int status = 0;          // the exit status, or the signal
};

// Runs `argv` (argv[0] the program's path, no shell, no search of PATH) with no input. Fails with the
// system's description when it cannot start.
std::expected<ChildEnd, std::string> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace pelu::app
