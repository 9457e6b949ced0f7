// The values that travel over the bridge: what the page sends as arguments and what a reply carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelu::shell {

struct Value;
using Array = std::vector<Value>;
// Members keep the order they were added in, which is the order the page sees.
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data = nullptr;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data(b) {}
  Value(double n) : data(n) {}
  Value(int n) : data(static_cast<double>(n)) {}
  // Taken by value so that a caller's std::move hands over the buffer.
  Value(std::string s) : data(std::move(s)) {}
  Value(const char* s) = delete;  // would otherwise silently become a bool
  Value(Array a) : data(std::move(a)) {}
  Value(Object o) : data(std::move(o)) {}
};

// The member `key` of an object, or nullptr when `value` is no object or has no such member.
const Value* member(const Value& value, std::string_view key);

}  // namespace pelu::shell
