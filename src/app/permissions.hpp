// What the page of the pet window may call: the shell's default set and the operations it needs.
#pragma once

#include "shell/operations.hpp"

namespace pelu::app {

shell::Permissions page_permissions();

}  // namespace pelu::app
