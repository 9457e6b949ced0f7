/*
 * Chooses a decoder by a file's first bytes and holds the size limits and the delay rule that the
 * decoders share.
 */
#include "decode.hpp"

namespace pelu::make {

ImageKind image_kind(std::string_view bytes) {
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ImageKind::gif;
  // Bytes 4 to 7 are the RIFF length and may be anything. The size test comes first because substr
  // throws when it starts past the end.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return ImageKind::webp;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return ImageKind::png;
  return ImageKind::unknown;
}

std::expected<Animation, std::string> decode_image(std::string_view bytes, const Limits& limits) {
  switch (image_kind(bytes)) {
    case ImageKind::gif: return decode_gif(bytes, limits);
    case ImageKind::webp: return decode_webp(bytes, limits);
    case ImageKind::png: return decode_png(bytes, limits);
    case ImageKind::unknown: break;
  }
  return std::unexpected(std::string("不是 GIF、WebP 或 PNG 圖片"));
}

std::uint32_t shown_delay_ms(std::uint64_t delay_ms) {
  // 10 becomes 100 while 11 stays 11. The cap of one day, 86,400,000 ms, makes the narrowing to 32
  // bits lossless.
  if (delay_ms <= 10) return 100;
  return std::uint32_t(std::min<std::uint64_t>(delay_ms, 24 * 3600 * 1000));
}

std::expected<void, std::string> check_bounds(std::uint64_t width, std::uint64_t height, std::uint64_t frames,
                                              const Limits& limits) {
  if (width == 0 || height == 0) return std::unexpected(std::string("畫布大小是 0"));
  if (width > limits.max_edge_px || height > limits.max_edge_px) {
    return std::unexpected("畫布 " + std::to_string(width) + " × " + std::to_string(height) + " 超過上限 " +
                           std::to_string(limits.max_edge_px) + " × " + std::to_string(limits.max_edge_px));
  }
  if (frames + 1 > limits.max_frames) {
    return std::unexpected("畫格超過上限 " + std::to_string(limits.max_frames) + " 格");
  }
  // Edges and count are tested first, which keeps this product small: at most 1000 × 4096 × 4096
  // with the default limits.
  if ((frames + 1) * width * height > limits.max_total_pixels) {
    return std::unexpected("全部畫格的像素超過上限 " + std::to_string(limits.max_total_pixels) + " 個");
  }
  return {};
}

}  // namespace pelu::make
