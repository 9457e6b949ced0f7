// Reading one image file, whatever its kind: an animated GIF, an animated or still WebP, an APNG
// or a still PNG. Every fault is one message in Traditional Chinese.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "animation.hpp"

namespace pelu::make {

enum class ImageKind { gif, webp, png, unknown };

ImageKind image_kind(std::string_view bytes);

std::expected<Animation, std::string> decode_gif(std::string_view bytes, const Limits& limits);
std::expected<Animation, std::string> decode_webp(std::string_view bytes, const Limits& limits);
// APNG frames are split from the PNG stream here and each decoded by libspng; a PNG without acTL
// is one frame.
std::expected<Animation, std::string> decode_png(std::string_view bytes, const Limits& limits);

// By the file's signature, not its name.
std::expected<Animation, std::string> decode_image(std::string_view bytes, const Limits& limits);

// Browsers show a frame of 10 ms or less for 100 ms, and authors time their GIFs by that.
std::uint32_t shown_delay_ms(std::uint64_t delay_ms);

// The bounds, for a canvas of `width` × `height` that already has `frames` frames and is about to
// get one more; the message past a bound.
std::expected<void, std::string> check_bounds(std::uint64_t width, std::uint64_t height, std::uint64_t frames,
                                              const Limits& limits);

}  // namespace pelu::make
