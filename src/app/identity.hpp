// Who the program is, fixed at build time.
#pragma once

#include <string_view>

namespace pelu::app {

inline constexpr std::string_view APPLICATION_ID = "com.pelu.PetPlayer";
inline constexpr std::string_view PRODUCT_NAME = "Pelu Pet Player";
inline constexpr std::string_view VERSION = "0.2.2";

}  // namespace pelu::app
