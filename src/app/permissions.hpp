// What the page of the pet window may call: the shell's default set and the operations it adds.
#pragma once

#include "shell/operations.hpp"

namespace pelu::app {

shell::Permissions page_permissions();

}  // namespace pelu::app
