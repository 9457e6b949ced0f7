// The image rule of a sprite sheet and its base64 text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pelu::pack {

// `name` is used only in the messages.
std::expected<std::string, std::string> encode_sheet(std::string_view bytes, std::string_view name);

}  // namespace pelu::pack
