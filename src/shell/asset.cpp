/*
 * Finds a page file by exact path, with the document as fallback, and unpacks it in one call into
 * a buffer of its recorded size.
 */
#include "shell/asset.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace pelu::shell {

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
  auto named = [&](std::string_view wanted) {
    auto found = std::ranges::find(assets, wanted, &Asset::path);
    return found == assets.end() ? nullptr : &*found;
  };
  if (const Asset* asset = named(path)) return asset;
  return named(DOCUMENT_PATH);
}

std::expected<std::string, std::string> decompress_asset(const Asset& asset) {
  std::string bytes(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written, so a stream that unpacks
  // short is caught too.
  std::size_t decoded = bytes.size();
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  if (BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded, out) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.size)
    return std::unexpected(std::string("頁面檔案已損壞：").append(asset.path));
  return bytes;
}

}  // namespace pelu::shell
