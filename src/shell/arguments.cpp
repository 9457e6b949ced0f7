/*
 * Looks up one named argument of a request, checks its type and returns either the value or a
 * message for the page. The typed readers treat an absent argument and one of the wrong type
 * alike. No type is converted into another, so a number sent as a string is refused.
 */
#include "shell/arguments.hpp"

#include <cmath>

namespace pelu::shell {

std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected) {
  return std::string("命令 ")
      .append(command)
      .append(" 的參數 ")
      .append(argument)
      .append(" 無效：需要")
      .append(expected);
}

std::string malformed_text(std::string_view command, std::string_view argument) {
  return invalid_argument_text(command, argument, "格式正確的 UTF-16 字串");
}

std::string too_large_text(std::string_view command) {
  return std::string("命令 ").append(command).append(" 的參數超過大小上限");
}

// The view points into `args`, so it is valid only while that value lives unchanged.
std::expected<std::string_view, std::string> string_argument(const Value& args, std::string_view command,
                                                             std::string_view argument) {
  const Value* value = member(args, argument);
  // get_if gives null when the variant holds another type, so one test covers both failures.
  const auto* text = value ? std::get_if<std::string>(&value->data) : nullptr;
  if (!text) return std::unexpected(invalid_argument_text(command, argument, "字串"));
  return *text;
}

std::expected<bool, std::string> bool_argument(const Value& args, std::string_view command, std::string_view argument) {
  const Value* value = member(args, argument);
  const auto* flag = value ? std::get_if<bool>(&value->data) : nullptr;
  if (!flag) return std::unexpected(invalid_argument_text(command, argument, "布林值"));
  return *flag;
}

std::expected<double, std::string> number_argument(const Value& args, std::string_view command,
                                                   std::string_view argument) {
  const Value* value = member(args, argument);
  const auto* number = value ? std::get_if<double>(&value->data) : nullptr;
  if (!number || !std::isfinite(*number)) return std::unexpected(invalid_argument_text(command, argument, "數字"));
  return *number;
}

std::expected<int, std::string> whole_number_argument(const Value& args, std::string_view command,
                                                      std::string_view argument, int least, int most) {
  // Only the value of this result is used; its error is dropped for the message below, which also
  // states the range.
  auto number = number_argument(args, command, argument);
  // The range test comes before the cast because converting a double that does not fit an int is
  // undefined. With limits 0 and 10, 2.5 fails against its truncation 2, and 11 fails the upper
  // limit.
  if (number && *number == std::trunc(*number) && *number >= least && *number <= most) return static_cast<int>(*number);
  return std::unexpected(invalid_argument_text(command, argument,
                                               std::string("介於 ")
                                                   .append(std::to_string(least))
                                                   .append(" 到 ")
                                                   .append(std::to_string(most))
                                                   .append(" 的整數")));
}

}  // namespace pelu::shell
