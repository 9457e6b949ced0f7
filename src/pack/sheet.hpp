// The image rule of a sprite sheet and its base64 text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pack/format.hpp"

namespace pelu::pack {

// The fault of a sheet's bytes against the image rule, or nullopt. `name` is used only in the messages.
std::optional<std::string> sheet_fault(std::string_view bytes, std::string_view name);

// The sheet checked and in the form `form` asks for: `bytes` itself moved, or its base64 text.
std::expected<std::string, std::string> encode_sheet(std::string bytes, std::string_view name, SheetForm form);

}  // namespace pelu::pack
