// The few options the player answers without starting: --help and --version, as GNU programs do.
#pragma once

#include <optional>
#include <span>

namespace pelu::app {

// The exit status when `args` (the arguments after the program's name) are answered here: help or
// version on standard output (0), or a usage error on standard error (2). nullopt: start the player.
// `automation`: the test build, which WebDriver starts with "--automation".
std::optional<int> answer_command_line(std::span<char* const> args, bool automation);

}  // namespace pelu::app
