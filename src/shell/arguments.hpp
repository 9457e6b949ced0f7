// Reading a request's arguments; a missing or mistyped one gives the invalid-argument text.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/value.hpp"

namespace pelu::shell {

// What one page request may hold, checked while it is read and before anything of it is copied:
// values (the arguments object, its members and their items) and text (the command name, every key
// and every string, in the UTF-16 units the page's strings have). The largest request the page makes
// is a few hundred bytes, a path at most a few KiB.
inline constexpr std::size_t REQUEST_MAX_VALUES = 256;
inline constexpr std::size_t REQUEST_MAX_TEXT_UNITS = 16384;
// Longer names are unknown without being read whole.
inline constexpr std::size_t COMMAND_MAX_UNITS = 64;

// A request past the limits above.
std::string too_large_text(std::string_view command);

// Names the argument and the command, so the page can tell which call was wrong.
std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected);
// A string under `argument` (or the name of that argument) with an unpaired surrogate, which would
// arrive cut short.
std::string malformed_text(std::string_view command, std::string_view argument);

std::expected<std::string_view, std::string> string_argument(const Value& args, std::string_view command,
                                                             std::string_view argument);

std::expected<bool, std::string> bool_argument(const Value& args, std::string_view command, std::string_view argument);

// A finite number; NaN and infinities are not positions or sizes.
std::expected<double, std::string> number_argument(const Value& args, std::string_view command,
                                                   std::string_view argument);

// A whole number from `least` to `most`, checked before it becomes an int.
std::expected<int, std::string> whole_number_argument(const Value& args, std::string_view command,
                                                      std::string_view argument, int least, int most);

}  // namespace pelu::shell
