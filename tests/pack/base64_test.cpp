/*
 * Checks base64_encode against known vectors and against reference_base64, a slow bitwise encoder
 * kept here so that random input of many lengths needs no stored answers. The length test calls
 * base64_encode_into instead, because there the caller owns the buffer that could be overrun.
 */
#include "pack/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace pelu::pack {
namespace {

// Bit by bit, as RFC 4648 describes it: slow and obviously right.
std::string reference_base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    bit_count += 8;
    while (bit_count >= 6) {
      bit_count -= 6;
      out += alphabet[(bits >> bit_count) & 0x3F];
    }
  }
  // Leftover bits are padded with zeros on the right: "f" is 01100110, so 011001 gives Z, and the
  // remaining 10 becomes 100000, which gives g.
  if (bit_count > 0) out += alphabet[(bits << (6 - bit_count)) & 0x3F];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [input, expected] : vectors) EXPECT_EQ(base64_encode(input), expected) << input;
  // These bytes split into 62, 63, 62, 63, the two symbols that are not letters or digits.
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

TEST(Base64, MatchesReferenceOnEveryLengthAndRandomBytes) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths past the twelve-byte rounds and their tails, with every remainder mod 3.
  for (std::size_t length = 0; length <= 100; ++length) {
    for (int round = 0; round < 8; ++round) {
      std::string input(length, '\0');
      for (auto& c : input) c = static_cast<char>(byte(random));
      ASSERT_EQ(base64_encode(input), reference_base64(input)) << "length " << length;
    }
  }
  std::string large(1'000'003, '\0');
  for (auto& c : large) c = static_cast<char>(byte(random));
  EXPECT_EQ(base64_encode(large), reference_base64(large));
}

TEST(Base64, WritesExactlyTheEncodedLength) {
  for (std::size_t length = 0; length <= 30; ++length) {
    const std::string input(length, '\x5A');
    // The four guard characters lie outside the base64 alphabet, so even a terminating zero
    // written past the end shows up.
    std::string out(base64_length(length) + 4, '#');
    base64_encode_into(input, out.data());
    EXPECT_EQ(out.substr(base64_length(length)), "####") << "length " << length;
  }
}

}  // namespace
}  // namespace pelu::pack
