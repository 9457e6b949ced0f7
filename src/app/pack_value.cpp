#include "app/pack_value.hpp"

#include <utility>

namespace pelu::app {
namespace {

// Members are added one by one: an initializer list would copy every sheet's text.
void add(shell::Object& object, const char* key, shell::Value value) { object.emplace_back(key, std::move(value)); }

shell::Value optional_text(std::optional<std::string>& text) {
  if (!text) return nullptr;
  return std::move(*text);
}

shell::Value duration(std::uint64_t ms) { return static_cast<double>(ms); }

shell::Value action_value(pack::CustomAction& action) {
  shell::Object object;
  object.reserve(5);
  add(object, "id", std::move(action.id));
  add(object, "display_name", std::move(action.display_name));
  add(object, "playback", std::move(action.playback));
  add(object, "duration_ms", duration(action.duration_ms));
  add(object, "sprite", std::move(action.sprite));
  return object;
}

shell::Value durations_value(const pack::StateDurations& durations) {
  shell::Object object;
  object.reserve(4);
  add(object, "idle", duration(durations.idle));
  add(object, "sleeping", duration(durations.sleeping));
  add(object, "walking", duration(durations.walking));
  add(object, "dragging", duration(durations.dragging));
  return object;
}

}  // namespace

shell::Value pack_value(pack::LoadedPack pack) {
  shell::Array actions;
  actions.reserve(pack.custom_actions.size());
  for (pack::CustomAction& action : pack.custom_actions) actions.push_back(action_value(action));

  shell::Object object;
  object.reserve(8);
  add(object, "package_name", std::move(pack.package_name));
  add(object, "display_name", std::move(pack.display_name));
  add(object, "idle", std::move(pack.idle));
  add(object, "sleeping", optional_text(pack.sleeping));
  add(object, "walking", optional_text(pack.walking));
  add(object, "dragging", optional_text(pack.dragging));
  add(object, "durations_ms", durations_value(pack.durations_ms));
  add(object, "custom_actions", std::move(actions));
  return object;
}

}  // namespace pelu::app
