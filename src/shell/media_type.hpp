// The media type a page file is served with, chosen by its extension.
#pragma once

#include <string_view>

namespace pelu::shell {

std::string_view media_type_for(std::string_view path);

}  // namespace pelu::shell
