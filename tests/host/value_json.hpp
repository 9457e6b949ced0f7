// Reading a reply value as JSON, to compare it with the texts the pack library writes.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/value.hpp"

namespace pelu::test {

nlohmann::ordered_json to_json(const shell::Value& value);

}  // namespace pelu::test
