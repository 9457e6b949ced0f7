// Values between the shell and JavaScriptCore: page requests read within their limits, replies built
// as JavaScript values. Needs JavaScriptCore alone, so its tests run without a display.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "shell/value.hpp"

namespace pelu::shell::gtk {

// A request as its script message holds it: the command and its arguments, each taken whole, or the
// failure text the request is answered with unrun (a name that is no well-formed string, an
// argument that is none, a request past the limits of shell/arguments.hpp).
struct PageRequest {
  std::string command;
  Value args = Object{};
  std::optional<std::string> refusal;
};

// `message` is the copy WebKit made in the host's own JavaScript context, where no page script runs.
PageRequest read_request(JSCValue* message);

// Strings are handed over, not copied.
JSCValue* to_js(JSCContext* context, Value value);

}  // namespace pelu::shell::gtk
