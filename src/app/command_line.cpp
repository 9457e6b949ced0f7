/*
 * Scans the arguments twice: first for a request for help or version, then for anything the player
 * does not know. The first match decides the exit status, and no match lets the player start.
 */
#include "app/command_line.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/identity.hpp"

namespace pelu::app {
namespace {

constexpr const char* USAGE = "usage: pelu-pet-player [--help | --version]\n";

constexpr const char* HELP =
    "\n"
    "Shows the animated pet of a Pelu character pack in a small window above the others.\n"
    "Drag the pet with the left button; right-click it for its settings and to import a\n"
    ".pelupack.zip. The status-area menu shows, hides and recalls it.\n"
    "\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Settings and the last pack's path live under $XDG_DATA_HOME/com.pelu.PetPlayer\n"
    "(~/.local/share/com.pelu.PetPlayer), the web view's caches under\n"
    "$XDG_CACHE_HOME/com.pelu.PetPlayer (~/.cache/com.pelu.PetPlayer).\n"
    "\n"
    "Exit status: 0 after the window has closed, 101 when the player cannot start,\n"
    "2 on a usage error.\n";

// The flush makes a failed write show up here, for example on a full disk, instead of being lost
// at exit.
bool print(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

std::optional<int> answer_command_line(std::span<char* const> args, bool automation) {
  // This pass covers all arguments before any is rejected, so "--bogus --help" prints the help and
  // returns 0.
  for (const char* arg : args) {
    const std::string_view option = arg;
    // Returns 1 when the text could not be written.
    if (option == "--help") return print(stdout, std::string(USAGE) + HELP) ? 0 : 1;
    if (option == "--version") {
      const std::string version = "pelu-pet-player (" + std::string(PRODUCT_NAME) + ") " + std::string(VERSION) + "\n";
      return print(stdout, version) ? 0 : 1;
    }
  }
  // Only the automation option of a test build gets past this loop; the first other argument ends
  // it with status 2.
  for (const char* arg : args) {
    const std::string_view option = arg;
    if (automation && option == "--automation") continue;
    const char* what = option.starts_with("-") ? "unrecognized option" : "unexpected argument";
    print(stderr, "pelu-pet-player: " + std::string(what) + " '" + std::string(option) + "'\n" + USAGE +
                      "Try 'pelu-pet-player --help' for more information.\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace pelu::app
