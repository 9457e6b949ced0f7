// The operations the shell offers pages by name, and which of them a window's page may call.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pelu::shell {

// Operation names the page of one window may call; every other shell operation is refused.
struct Permissions {
  std::span<const std::string_view> allowed;
};

enum class Route {
  operation,     // a shell operation the page may call
  refused,       // a shell operation outside the page's permissions
  host_command,  // not the shell's: the host's dispatcher decides
};

bool is_shell_operation(std::string_view command);
Route route_request(std::string_view command, const Permissions& permissions);

std::string unknown_command_text(std::string_view command);
std::string not_allowed_text(std::string_view command);

}  // namespace pelu::shell
