// Unicode helpers over UTF-8 text: White_Space trimming and scalar value counts.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelu::pack {

// True for the code points of the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without White_Space at either end. Bytes that are not valid UTF-8 count as non-space.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode scalar values; each byte of an invalid sequence counts as one.
std::size_t count_scalar_values(std::string_view text);

}  // namespace pelu::pack
