/*
 * Finds a member by scanning front to back, so the first of two equal names wins.
 */
#include "shell/value.hpp"

namespace pelu::shell {

const Value* member(const Value& value, std::string_view key) {
  const auto* object = std::get_if<Object>(&value.data);
  if (!object) return nullptr;
  for (const auto& [name, item] : *object)
    if (name == key) return &item;
  return nullptr;
}

}  // namespace pelu::shell
