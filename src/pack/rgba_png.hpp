// A picture written as an 8-bit RGBA PNG, as the maker writes its sheets and the checker weighs
// what a sheet would cost so.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace pelu::pack {

// `rgba` holds width × height pixels, 8 bits a channel, rows top to bottom. The error is libspng's
// code, for spng_strerror.
std::expected<std::string, int> rgba_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace pelu::pack
