/*
 * Decodes UTF-8 strictly, one scalar at a time, forwards or backwards, and builds trimming and
 * counting on that. A failed decode is no error to callers: trimming stops there, and counting
 * steps over a single byte.
 */
#include "pack/unicode.hpp"

#include <cstdint>
#include <optional>

namespace pelu::pack {
namespace {

struct Decoded {
  char32_t scalar;
  std::size_t length;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  // Checks the bound before reading, so a sequence cut off by the end of the text is invalid
  // rather than read past.
  const auto continuation = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t min_scalar = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, scalar = lead & 0x1F, min_scalar = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, scalar = lead & 0x0F, min_scalar = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, scalar = lead & 0x07, min_scalar = 0x10000;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(i)) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0, then 0x3000.
    scalar = (scalar << 6) | (byte(i) & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (scalar < min_scalar || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
  return Decoded{scalar, length};
}

// The scalar that ends exactly at `end`, if the bytes before it form one.
std::optional<Decoded> decode_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    // Steps back over continuation bytes to the nearest lead byte, at most four bytes away.
    if ((static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) continue;
    auto decoded = decode_at(text, start);
    // The lengths must agree: in C2 A0 80 the lead's scalar takes two bytes, which leaves a stray
    // 80 at the end.
    if (decoded && decoded->length == length) return decoded;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_at(text, begin);
    if (!decoded || !is_white_space(decoded->scalar)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  // Stopping at `begin` keeps text that is all white space from being trimmed twice; it gives an
  // empty view.
  while (end > begin) {
    const auto decoded = decode_before(text, end);
    if (!decoded || !is_white_space(decoded->scalar)) break;
    end -= decoded->length;
  }
  return text.substr(begin, end - begin);
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto decoded = decode_at(text, at);
    // Advancing by one after a failure guarantees progress: "a", FF, "b" counts as 3.
    at += decoded ? decoded->length : 1;
  }
  return count;
}

}  // namespace pelu::pack
