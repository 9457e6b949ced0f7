// A LoadedPack as the reply value the page receives: the keys and values of its compact JSON form.
#pragma once

#include "pack/format.hpp"
#include "shell/value.hpp"

namespace pelu::app {

// Consumes the pack: each sheet's text moves into the value, none is copied.
shell::Value pack_value(pack::LoadedPack pack);

}  // namespace pelu::app
