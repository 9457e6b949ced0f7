/*
 * Feeds tables of values to the two readers of numeric command arguments and checks both outcomes
 * of each: a value, or an error text that names the command, the parameter and what it needed. A
 * shared helper wraps each value in an args object under a key, so the readers have to look it up
 * before they can judge its type and range.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "shell/arguments.hpp"

namespace pelu {
namespace {

using shell::Object;
using shell::Value;

Value args_with(const char* name, Value value) {
  Object args;
  args.emplace_back(name, std::move(value));
  return args;
}

// Positions and sizes come from the page's arithmetic; NaN or infinity must not reach the window.
TEST(NumberArgument, OnlyFiniteNumbers) {
  struct Case {
    const char* name;
    Value args;
    bool accepted;
  };
  std::vector<Case> cases;
  cases.push_back({"whole", args_with("x", 12.0), true});
  cases.push_back({"negative fraction", args_with("x", -3.5), true});
  cases.push_back({"NaN", args_with("x", std::numeric_limits<double>::quiet_NaN()), false});
  cases.push_back({"infinity", args_with("x", std::numeric_limits<double>::infinity()), false});
  cases.push_back({"numeric string", args_with("x", std::string("12")), false});
  cases.push_back({"null", args_with("x", nullptr), false});
  cases.push_back({"bool", args_with("x", true), false});
  // The object holds y while x is asked for, so an absent key has to give the same error as a
  // value of the wrong type.
  cases.push_back({"missing", args_with("y", 12.0), false});
  cases.push_back({"args not an object", Value(shell::Array{Value(12.0)}), false});
  for (const auto& [name, args, accepted] : cases) {
    auto x = shell::number_argument(args, "window.set_position", "x");
    EXPECT_EQ(x.has_value(), accepted) << name;
    if (!x) {
      EXPECT_EQ(x.error(), "命令 window.set_position 的參數 x 無效：需要數字") << name;
    }
  }
}

// Numbers that become ints are checked first: a cast of 1e300 is undefined, and 2.5 would name id 2.
TEST(WholeNumberArgument, OnlyWholeNumbersInRange) {
  struct Case {
    double value;
    bool accepted;
  };
  // The edges are tried from both sides: 1 and 2147483647 pass, while 0 and 2147483648 lie one
  // outside. A double holds all four exactly.
  const Case cases[] = {{1, true},   {2147483647, true},    {0, false},     {2.5, false},
                        {-1, false}, {2147483648.0, false}, {1e300, false}, {-1e300, false}};
  for (const auto& [value, accepted] : cases) {
    auto id = shell::whole_number_argument(args_with("id", value), "window.unlisten", "id", 1, 2147483647);
    EXPECT_EQ(id.has_value(), accepted) << value;
    if (id) {
      // This cast is defined because just accepted values, already known to fit an int, get here.
      EXPECT_EQ(*id, static_cast<int>(value));
    } else {
      EXPECT_EQ(id.error(), "命令 window.unlisten 的參數 id 無效：需要介於 1 到 2147483647 的整數") << value;
    }
  }
}

}  // namespace
}  // namespace pelu
