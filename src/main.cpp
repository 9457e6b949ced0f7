// Pelu Pet Player: answers --help and --version, refuses every other argument, and reads no settings
// of its own.
#include "app/command_line.hpp"
#include "app/startup.hpp"

int main(int argc, char** argv) {
#ifdef PELU_AUTOMATION
  constexpr bool AUTOMATION = true;
#else
  constexpr bool AUTOMATION = false;
#endif
  if (auto status = pelu::app::answer_command_line({argv + 1, argv + argc}, AUTOMATION)) return *status;
  return pelu::app::run_application();
}
