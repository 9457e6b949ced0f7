// Who the program is, fixed at build time.
#pragma once

#include <string_view>

namespace pelu::app {

inline constexpr std::string_view APPLICATION_ID = "com.pelu.PetPlayer";
inline constexpr std::string_view PRODUCT_NAME = "Pelu Pet Player";
inline constexpr std::string_view VERSION = PELU_VERSION;  // the CMake project version

}  // namespace pelu::app
