// Base64 of RFC 4648: standard alphabet, "=" padding, one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelu::pack {

constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes exactly base64_length(bytes.size()) characters at `out`.
void base64_encode_into(std::string_view bytes, char* out);

std::string base64_encode(std::string_view bytes);

}  // namespace pelu::pack
