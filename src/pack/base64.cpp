#include "pack/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace pelu::pack {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value, so three input bytes take two lookups.
constexpr std::array<std::array<char, 2>, 4096> PAIRS = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t v = 0; v < pairs.size(); ++v) pairs[v] = {ALPHABET[v >> 6], ALPHABET[v & 0x3F]};
  return pairs;
}();

inline std::uint32_t load24(const unsigned char* in) {
  return std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
}

inline void store_quad(std::uint32_t triple, char* out) {
  std::memcpy(out, PAIRS[triple >> 12].data(), 2);
  std::memcpy(out + 2, PAIRS[triple & 0xFFF].data(), 2);
}

}  // namespace

void base64_encode_into(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  // Twelve bytes per round keeps the loop overhead small next to the table lookups.
  for (; left >= 12; left -= 12, in += 12, out += 16) {
    store_quad(load24(in), out);
    store_quad(load24(in + 3), out + 4);
    store_quad(load24(in + 6), out + 8);
    store_quad(load24(in + 9), out + 12);
  }
  for (; left >= 3; left -= 3, in += 3, out += 4) store_quad(load24(in), out);
  if (left == 0) return;
  const std::uint32_t triple = std::uint32_t{in[0]} << 16 | (left == 2 ? std::uint32_t{in[1]} << 8 : 0);
  store_quad(triple, out);
  out[3] = '=';
  if (left == 1) out[2] = '=';
}

std::string base64_encode(std::string_view bytes) {
  const std::size_t length = base64_length(bytes.size());
  std::string text;
  // The callback's own size argument is not used: libstdc++ 12 passes the capacity there.
  text.resize_and_overwrite(length, [&](char* out, std::size_t) {
    base64_encode_into(bytes, out);
    return length;
  });
  return text;
}

}  // namespace pelu::pack
