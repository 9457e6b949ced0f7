// PNG and APNG. Debian's PNG decoders know no APNG, so each frame is cut out of the stream here
// (acTL, fcTL, fdAT), made into a still PNG of its own and decoded by libspng, then composed on
// the canvas by the frame's blend and dispose operations.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "decode.hpp"
#include "pack/png_chunks.hpp"

namespace pelu::make {
namespace {

using pack::png_u32;
using pack::PngChunk;

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Big-endian. The casts to unsigned come first because a plain char may be negative and would
// spoil the upper bits.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return std::uint16_t(std::uint8_t(bytes[at]) << 8 | std::uint8_t(bytes[at + 1]));
}

// The checksum covers the type and the data but not the length field. An IHDR chunk with 13 data
// bytes that ends at offset 33 has its type at 33 - 12 + 4 - 13 = 12, and the stored value in its
// last four bytes.
bool checksum_matches(std::string_view png, const PngChunk& chunk) {
  const std::size_t type_at = chunk.end - pack::PNG_CHUNK_FRAME_BYTES + 4 - chunk.data.size();
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + type_at), uInt(4 + chunk.data.size()));
  return crc == png_u32(png, chunk.end - 4);
}

std::unexpected<std::string> png_failure(const std::string& what) { return std::unexpected("PNG 無法解碼：" + what); }

// Blend says how a frame goes onto the canvas; dispose says what happens to its rectangle after it
// has been shown, before the next frame is drawn.
enum : std::uint8_t { DISPOSE_NONE = 0, DISPOSE_BACKGROUND = 1, DISPOSE_PREVIOUS = 2 };
enum : std::uint8_t { BLEND_SOURCE = 0, BLEND_OVER = 1 };

// Filled in two steps: the numbers come from fcTL, while data grows as the chunks that follow are
// read. decode_png initialises it by position, so the order of the fields matters.
struct FrameControl {
  std::uint32_t width, height, x, y;
  std::uint32_t delay_ms;
  std::uint8_t dispose, blend;
  std::string data;  // the frame's compressed image data, from IDAT or fdAT
};

// A still PNG of one frame: the header with the frame's size, the chunks decoding needs, the data.
std::string frame_png(std::string_view ihdr, const std::vector<PngChunk>& palette, const FrameControl& frame) {
  // The signature has no zero byte, so building the string from a C literal keeps all eight bytes.
  std::string out("\x89PNG\r\n\x1a\n");
  std::string header;
  pack::put_png_u32(header, frame.width);
  pack::put_png_u32(header, frame.height);
  // The five bytes after width and height (bit depth, colour type, compression, filter, interlace)
  // hold for every frame and are taken over unchanged.
  header.append(ihdr.substr(8));
  out += pack::png_chunk("IHDR", header);
  for (const PngChunk& chunk : palette) out += pack::png_chunk(chunk.type, chunk.data);
  // A compressed stream may be split across chunks at any byte, so the joined pieces can go into
  // one IDAT.
  out += pack::png_chunk("IDAT", frame.data);
  out += pack::png_chunk("IEND", "");
  return out;
}

// On failure, libspng's words.
std::expected<Image, std::string> decode_still(std::string_view png, std::uint32_t max_edge) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) return std::unexpected(std::string("out of memory"));
  // Set before the header is read, so an oversized picture fails at spng_get_ihdr and no pixel
  // buffer is allocated for it.
  spng_set_image_limits(context.get(), max_edge, max_edge);
  spng_set_chunk_limits(context.get(), png.size(), png.size());
  spng_ihdr header{};
  int error = spng_set_png_buffer(context.get(), png.data(), png.size());
  if (error == 0) error = spng_get_ihdr(context.get(), &header);
  if (error != 0) return std::unexpected(std::string(spng_strerror(error)));
  Image image(header.width, header.height);
  // Without SPNG_DECODE_TRNS, transparency given by a tRNS chunk would be lost and those pixels
  // would come out opaque.
  error = spng_decode_image(context.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (error != 0) return std::unexpected(std::string(spng_strerror(error)));
  return image;
}

// There is no clipping here: decode_png has already refused frames that reach past the canvas, and
// the decoded image has the size frame_png wrote into its header.
void draw(Image& canvas, const Image& frame, const FrameControl& control) {
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      const std::uint8_t* source = frame.pixel(x, y);
      std::uint8_t* target = canvas.pixel(control.x + x, control.y + y);
      // A plain copy is exact in all three cases: source blending replaces even with transparent
      // pixels, an opaque source hides the target, and an empty target adds nothing.
      if (control.blend == BLEND_SOURCE || source[3] == 255 || target[3] == 0) {
        std::copy_n(source, 4, target);
        continue;
      }
      if (source[3] == 0) continue;
      // Straight alpha over straight alpha.
      const std::uint32_t sa = source[3], da = target[3] * (255 - sa) / 255, a = sa + da;
      // Half blue (0, 0, 255, 128) over opaque red gives sa = 128, da = 127 and a = 255, so red is
      // (255 × 127 + 127) / 255 = 127 and blue 128. Adding a / 2 rounds to nearest, and a is never
      // 0 because a source alpha of 0 was skipped above.
      for (int c = 0; c < 3; ++c) target[c] = std::uint8_t((source[c] * sa + target[c] * da + a / 2) / a);
      target[3] = std::uint8_t(a);
    }
  }
}

void clear(Image& canvas, const FrameControl& control) {
  for (std::uint32_t y = control.y; y < control.y + control.height; ++y)
    std::fill_n(canvas.pixel(control.x, y), std::size_t(control.width) * 4, 0);
}

}  // namespace

// Works in two passes: the first walks the chunks and collects each frame's control and data, the
// second decodes and composes. A fault in the structure is therefore reported before any frame of
// an animation is decompressed.
std::expected<Animation, std::string> decode_png(std::string_view bytes, const Limits& limits) {
  const auto chunks = pack::png_chunks(bytes);
  if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13) {
    return png_failure("沒有 IHDR 區塊");
  }
  const std::string_view ihdr = chunks.front().data;
  const std::uint32_t width = png_u32(ihdr, 0);
  const std::uint32_t height = png_u32(ihdr, 4);
  if (auto bounded = check_bounds(width, height, 0, limits); !bounded) return std::unexpected(bounded.error());

  // Whichever comes first decides: an acTL after the first IDAT does not make the file an
  // animation.
  const auto animation_control =
      std::ranges::find_if(chunks, [](const PngChunk& c) { return c.type == "acTL" || c.type == "IDAT"; });
  if (animation_control == chunks.end() || animation_control->type != "acTL") {
    auto image = decode_still(bytes, limits.max_edge_px);
    if (!image) return png_failure(image.error());
    return Animation{{Frame{std::move(*image), 0}}, false};
  }
  if (animation_control->data.size() != 8) return png_failure("acTL 區塊損毀");
  const std::uint32_t declared = png_u32(animation_control->data, 0);
  if (declared == 0) return png_failure("acTL 宣告 0 格");
  // check_bounds counts the frame about to be added, hence the minus one: with a limit of 3,
  // declaring 3 passes and 4 fails. The test for 0 above keeps the subtraction from wrapping.
  if (auto bounded = check_bounds(width, height, declared - 1, limits); !bounded)
    return std::unexpected(bounded.error());

  // Split the stream into frames, checking every chunk and the sequence numbers on the way.
  std::vector<PngChunk> palette;
  std::vector<FrameControl> frames;
  // fcTL and fdAT share this one counter, so a missing, repeated or swapped chunk of either kind
  // shows as a mismatch.
  std::uint32_t next_sequence = 0;
  bool seen_image_data = false;
  bool default_image_is_frame = false;
  for (const PngChunk& chunk : chunks) {
    if (!checksum_matches(bytes, chunk)) return png_failure(std::string(chunk.type) + " 區塊的檢查碼不符");
    if ((chunk.type == "PLTE" || chunk.type == "tRNS") && !seen_image_data) palette.push_back(chunk);
    if (chunk.type == "fcTL") {
      if (chunk.data.size() != 26 || png_u32(chunk.data, 0) != next_sequence++) return png_failure("fcTL 區塊損毀");
      // Checked again for each fcTL, since the stream may hold more frames than acTL declares.
      if (auto bounded = check_bounds(width, height, frames.size(), limits); !bounded)
        return std::unexpected(bounded.error());
      const std::string_view d = chunk.data;
      FrameControl frame{png_u32(d, 4),
                         png_u32(d, 8),
                         png_u32(d, 12),
                         png_u32(d, 16),
                         0,
                         std::uint8_t(d[24]),
                         std::uint8_t(d[25]),
                         {}};
      // A denominator of 0 stands for hundredths of a second. 1/4 gives 1000 / 4 = 250 ms, and 3
      // over 0 gives 30 ms.
      const std::uint32_t denominator = u16(d, 22) == 0 ? 100 : u16(d, 22);
      frame.delay_ms = shown_delay_ms(std::uint64_t(u16(d, 20)) * 1000 / denominator);
      // x and y are compared first so that width - x and height - y cannot wrap. On a canvas 8
      // wide, a frame 4 wide at x = 6 fails because 4 > 2.
      if (frame.width == 0 || frame.height == 0 || frame.x > width || frame.y > height ||
          frame.width > width - frame.x || frame.height > height - frame.y) {
        return png_failure("第 " + std::to_string(frames.size() + 1) + " 格超出畫布");
      }
      if (frame.dispose > DISPOSE_PREVIOUS || frame.blend > BLEND_OVER) return png_failure("fcTL 區塊損毀");
      // An fcTL ahead of the IDAT makes the default image the first frame; otherwise the IDAT data
      // is passed over.
      if (!seen_image_data) default_image_is_frame = true;
      frames.push_back(std::move(frame));
    } else if (chunk.type == "IDAT") {
      seen_image_data = true;
      if (default_image_is_frame) frames.back().data.append(chunk.data);
    } else if (chunk.type == "fdAT") {
      if (chunk.data.size() < 4 || png_u32(chunk.data, 0) != next_sequence++ || frames.empty()) {
        return png_failure("fdAT 區塊損毀");
      }
      // The first four bytes are the sequence number, not image data.
      frames.back().data.append(chunk.data.substr(4));
    }
  }
  if (chunks.back().type != "IEND") return png_failure("檔案不完整");
  if (frames.empty()) return png_failure("APNG 裡沒有畫格");

  Animation animation;
  animation.timed = frames.size() > 1;
  Image canvas(width, height);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameControl& control = frames[i];
    auto image = decode_still(frame_png(ihdr, palette, control), limits.max_edge_px);
    if (!image) return std::unexpected("APNG 第 " + std::to_string(i + 1) + " 格無法解碼：" + image.error());
    // The first frame has nothing before it to go back to.
    const bool restore = control.dispose == DISPOSE_PREVIOUS && i > 0;
    // Taken before drawing, and only when needed, because it copies the whole canvas.
    const Image before = restore ? canvas : Image();
    draw(canvas, *image, control);
    // Stored before disposal, which may only affect what the next frame is drawn on.
    animation.frames.push_back({canvas, control.delay_ms});
    if (control.dispose == DISPOSE_BACKGROUND || (control.dispose == DISPOSE_PREVIOUS && i == 0))
      clear(canvas, control);
    if (restore) canvas = before;
  }
  return animation;
}

}  // namespace pelu::make
