// Reading a request's arguments; a missing or mistyped one gives the invalid-argument text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/value.hpp"

namespace pelu::shell {

// Names the argument and the command, so the page can tell which call was wrong.
std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected);

std::expected<std::string_view, std::string> string_argument(const Value& args, std::string_view command,
                                                             std::string_view argument);

// A finite number; NaN and infinities are not positions or sizes.
std::expected<double, std::string> number_argument(const Value& args, std::string_view command,
                                                   std::string_view argument);

}  // namespace pelu::shell
