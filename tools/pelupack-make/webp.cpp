// WebP through libwebp's demuxer, which knows the canvas and the frame count before any decoding,
// and its animation decoder, which composes the frames.
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "decode.hpp"

namespace pelu::make {

// The frames come out as whole canvases in display order, and one damaged frame discards those
// already decoded.
std::expected<Animation, std::string> decode_webp(std::string_view bytes, const Limits& limits) {
  // Points into bytes without copying, so both the demuxer and the decoder read the caller's
  // memory while they live.
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  std::uint64_t width = 0, height = 0, frames = 0;
  {
    const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
    if (!demux) return std::unexpected(std::string("WebP 無法解碼：檔案損毀或不完整"));
    width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  }
  if (frames == 0) return std::unexpected(std::string("WebP 裡沒有畫格"));
  // The zero check above keeps frames - 1 from wrapping round, and refusing here comes before the
  // decoder allocates its canvas.
  if (auto bounded = check_bounds(width, height, frames - 1, limits); !bounded) return std::unexpected(bounded.error());

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(std::string("libwebp 版本不符"));
  options.color_mode = MODE_RGBA;  // straight alpha
  options.use_threads = 0;
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                                   WebPAnimDecoderDelete);
  if (!decoder) return std::unexpected(std::string("WebP 無法解碼：檔案損毀或不完整"));
  Animation animation;
  animation.timed = frames > 1;
  int shown_until = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    // Will point at a buffer the decoder owns and overwrites on the next call, hence the copy into
    // the frame below.
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
      return std::unexpected("WebP 無法解碼：第 " + std::to_string(animation.frames.size() + 1) + " 格損毀");
    }
    // timestamp is when this frame ends, counted from the start, so its delay is the step from the
    // last one: ends at 100 and 250 ms give 100 and 150. A step backwards counts as 0.
    Frame frame{Image(std::uint32_t(width), std::uint32_t(height)),
                shown_delay_ms(std::uint64_t(std::max(timestamp - shown_until, 0)))};
    std::memcpy(frame.image.rgba.data(), pixels, frame.image.rgba.size());
    animation.frames.push_back(std::move(frame));
    shown_until = timestamp;
  }
  if (animation.frames.empty()) return std::unexpected(std::string("WebP 裡沒有畫格"));
  return animation;
}

}  // namespace pelu::make
