// What a page's request names: one of the bridge's operations (docs/bridge.md), or nothing known.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/contract.hpp"

namespace pelu::shell {

struct UnknownCommand {
  bool operator==(const UnknownCommand&) const = default;
};
// Known, outside the page's permissions.
struct RefusedOperation {
  bool operator==(const RefusedOperation&) const = default;
};

using Route = std::variant<UnknownCommand, RefusedOperation, bridge::ShellOperation, bridge::HostCommand>;

Route route_request(std::string_view command);

// An event `window.listen` subscribes to, by its name.
std::optional<bridge::Event> listened_event(std::string_view name);
// The events `window.listen` takes, as its invalid-argument text names them.
std::string listened_events_text();

std::string unknown_command_text(std::string_view command);
std::string not_allowed_text(std::string_view command);

}  // namespace pelu::shell
