#include "shell/arguments.hpp"

#include <cmath>

namespace pelu::shell {

std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected) {
  return std::string("命令 ").append(command).append(" 的參數 ").append(argument).append(" 無效：需要").append(expected);
}

std::expected<std::string_view, std::string> string_argument(const Value& args, std::string_view command,
                                                             std::string_view argument) {
  const Value* value = member(args, argument);
  const auto* text = value ? std::get_if<std::string>(&value->data) : nullptr;
  if (!text) return std::unexpected(invalid_argument_text(command, argument, "字串"));
  return *text;
}

std::expected<double, std::string> number_argument(const Value& args, std::string_view command,
                                                   std::string_view argument) {
  const Value* value = member(args, argument);
  const auto* number = value ? std::get_if<double>(&value->data) : nullptr;
  if (!number || !std::isfinite(*number)) return std::unexpected(invalid_argument_text(command, argument, "數字"));
  return *number;
}

}  // namespace pelu::shell
