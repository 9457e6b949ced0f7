// The program from start to exit: the steps in their fixed order, and the exit status.
#pragma once

namespace pelu::app {

inline constexpr int EXIT_START_FAILED = 101;

int run_application();

}  // namespace pelu::app
