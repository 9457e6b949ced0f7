/*
 * Checks a sheet by its signature and the width and height in its header, without decoding any
 * pixels, then returns it raw or as base64. A fault comes back as a message ready to show.
 */
#include "pack/sheet.hpp"

#include <array>
#include <cstdint>

#include "pack/base64.hpp"
#include "pack/format.hpp"

namespace pelu::pack {
namespace {

constexpr std::array<unsigned char, 8> PNG_SIGNATURE = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Reads eight bytes unchecked, so the caller must test the size first.
bool has_png_signature(std::string_view bytes) {
  for (std::size_t i = 0; i < PNG_SIGNATURE.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) != PNG_SIGNATURE[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> sheet_fault(std::string_view bytes, std::string_view name) {
  if (bytes.size() < PNG_HEADER_BYTES || !has_png_signature(bytes)) {
    return std::string(name) + " 不是有效的 PNG 圖片";
  }
  // The width follows the 8-byte signature and the first chunk's 4-byte length and 4-byte type: 8
  // + 4 + 4 = 16. The height is the next four bytes.
  const std::uint32_t width = big_endian_u32(bytes, 16);
  const std::uint32_t height = big_endian_u32(bytes, 20);
  if (width != SHEET_EDGE_PX || height != SHEET_EDGE_PX) {
    return std::string(name) + " 尺寸須為 1024 × 1024，收到 " + std::to_string(width) + " × " + std::to_string(height);
  }
  return std::nullopt;
}

std::expected<std::string, std::string> encode_sheet(std::string bytes, std::string_view name, SheetForm form) {
  if (auto fault = sheet_fault(bytes, name)) return std::unexpected(std::move(*fault));
  // A by-value parameter returned like this is moved, not copied.
  if (form == SheetForm::png) return bytes;
  return base64_encode(bytes);
}

}  // namespace pelu::pack
