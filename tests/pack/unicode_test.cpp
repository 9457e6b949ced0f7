/*
 * Checks the Unicode helpers on single code points and on UTF-8 text, including malformed bytes.
 * The tables share one rule: a byte that is not part of a valid sequence is never white space and
 * counts as one unit by itself.
 */
#include "pack/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pelu::pack {
namespace {

TEST(Unicode, WhiteSpaceIsExactlyTheWhiteSpaceProperty) {
  // The run from U+2000 to U+200A is sampled at both ends and in the middle.
  const char32_t members[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                              0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Neighbours of the members, and look-alikes that Unicode does not count as white space.
  const char32_t non_members[] = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,    0x9F,   0xA1,
                                  0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x200C, 0x2027,  0x202A, 0x202E,
                                  0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x10FFFF};
  for (char32_t c : members) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : non_members) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Unicode, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view trimmed;
  };
  // Bytes that resemble white space must stay. `\xE3\x80` is the start of U+3000 without its last
  // byte, and `\xC0\xA0` is an overlong form that a lax decoder would read as a space.
  const Case cases[] = {
      {"empty", "", ""},
      {"only spaces", "   ", ""},
      {"ascii both ends", " \t\nwave\r\v\f ", "wave"},
      {"inner space kept", " 揮 手 ", "揮 手"},
      {"ideographic space", "\u3000揮手\u3000", "揮手"},
      {"no-break and next line", "\u00A0\u0085x\u0085\u00A0", "x"},
      {"three-byte members", "\u1680\u2000\u200A\u2028x\u2029\u202F\u205F", "x"},
      {"zero width space is not white space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"byte order mark is not white space", "\uFEFFx", "\uFEFFx"},
      {"invalid byte stops the trim", " \xFF \x80 ", "\xFF \x80"},
      {"truncated sequence at the end", "x \xE3\x80", "x \xE3\x80"},
      {"overlong space is not white space", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.name;
}

TEST(Unicode, CountsScalarValuesNotBytes) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t count;
  };
  // Malformed sequences are counted byte by byte, not as one replacement: the encoded surrogate
  // `\xED\xA0\x80` gives 3, and the truncated `\xE6\x8F` gives 2.
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "wave-2", 6},
      {"chinese", "揮手打招呼", 5},
      {"two byte", "\u00A0\u00E9", 2},
      {"four byte", "\U0001F431x", 2},
      {"each invalid byte counts once", "\xFF\xFE", 2},
      {"truncated three-byte sequence", "\xE6\x8F", 2},
      {"lone continuation", "a\x80z", 3},
      {"surrogate encoded", "\xED\xA0\x80", 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(count_scalar_values(c.text), c.count) << c.name;
  // This character takes three bytes, so the text has 192 bytes but must count as 64.
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "字";
  EXPECT_EQ(count_scalar_values(sixty_four), 64u);
}

}  // namespace
}  // namespace pelu::pack
