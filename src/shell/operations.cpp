/*
 * Sorts a command name into a route by exact lookup in the bridge's tables, and builds the texts
 * for names that are turned down. It keeps no state.
 */
#include "shell/operations.hpp"

#include <algorithm>

namespace pelu::shell {
namespace {

template <typename Id, std::size_t N>
std::optional<Id> find(const std::array<bridge::Named<Id>, N>& table, std::string_view name) {
  const auto* entry = std::ranges::find(table, name, &bridge::Named<Id>::name);
  if (entry == table.end()) return std::nullopt;
  return entry->id;
}

template <typename T, std::size_t N, typename V>
bool contains(const std::array<T, N>& items, const V& value) {
  return std::ranges::find(items, value) != items.end();
}

}  // namespace

// The first table with the name wins, so a command is refused only when neither operation table
// has it.
Route route_request(std::string_view command) {
  if (auto operation = find(bridge::SHELL_OPERATIONS, command)) return *operation;
  if (auto host_command = find(bridge::HOST_COMMANDS, command)) return *host_command;
  if (contains(bridge::REFUSED_OPERATIONS, command)) return RefusedOperation{};
  return UnknownCommand{};
}

// A known event outside the listened list gives the same empty result as an unknown name.
std::optional<bridge::Event> listened_event(std::string_view name) {
  auto event = find(bridge::EVENTS, name);
  if (!event || !contains(bridge::LISTENED_EVENTS, *event)) return std::nullopt;
  return event;
}

// "a"、"b" 或 "c"
std::string listened_events_text() {
  std::string text;
  for (std::size_t i = 0; i < bridge::LISTENED_EVENTS.size(); ++i) {
    // Three events get "、" before the second and " 或 " before the third; a single one gets no
    // separator.
    if (i > 0) text += i + 1 == bridge::LISTENED_EVENTS.size() ? " 或 " : "、";
    text.append("\"").append(bridge::name_of(bridge::LISTENED_EVENTS[i])).append("\"");
  }
  return text;
}

std::string unknown_command_text(std::string_view command) { return std::string("未知的命令：").append(command); }

std::string not_allowed_text(std::string_view command) { return std::string("不允許的操作：").append(command); }

}  // namespace pelu::shell
