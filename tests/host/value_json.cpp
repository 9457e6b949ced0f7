/*
 * Turns a shell value into a JSON tree by visiting its variant and recursing through arrays and
 * objects. Object members are added in the order they are stored, and the ordered JSON type keeps
 * it.
 */
#include "value_json.hpp"

#include <cmath>

namespace pelu::test {

nlohmann::ordered_json to_json(const shell::Value& value) {
  return std::visit(
      []<typename T>(const T& item) -> nlohmann::ordered_json {
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
          // Whole numbers are integers in the JSON texts.
          if (std::trunc(item) == item && item >= 0) return static_cast<std::uint64_t>(item);
          // Fractions and negative numbers stay floating point: 3.0 dumps as 3, but 2.5 as 2.5 and
          // -3.0 as -3.0.
          return item;
        } else if constexpr (std::is_same_v<T, shell::Array>) {
          auto array = nlohmann::ordered_json::array();
          for (const auto& element : item) array.push_back(to_json(element));
          return array;
        } else if constexpr (std::is_same_v<T, shell::Object>) {
          auto object = nlohmann::ordered_json::object();
          for (const auto& [name, element] : item) object[name] = to_json(element);
          return object;
        } else {
          return item;
        }
      },
      value.data);
}

}  // namespace pelu::test
