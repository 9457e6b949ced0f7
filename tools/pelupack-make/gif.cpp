// GIF through giflib's record reader, so that every frame is bounded before it is decompressed.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "decode.hpp"

namespace pelu::make {
namespace {

// The read position in the input. giflib carries a pointer to it, so it must live as long as the
// open file.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};

// Near the end it returns fewer bytes than wanted, which giflib takes as a read error. A negative
// count is raised to 0 first, as it would turn into a huge size. Since n never exceeds what is
// left, at cannot pass the end.
int read_bytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(std::size_t(std::max(wanted, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return int(n);
}

struct GifClose {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// GifErrorString returns null for a code it does not know, and a null must not be appended to a
// string.
std::unexpected<std::string> gif_failure(const GifFileType* gif) {
  const char* text = GifErrorString(gif->Error);
  return std::unexpected(std::string("GIF 無法解碼：") + (text != nullptr ? text : "unknown error"));
}

// Row order of an interlaced frame: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9, so each row appears once.
  const std::uint32_t starts[] = {0, 4, 2, 1};
  const std::uint32_t steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (std::uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

struct Rect {
  std::uint32_t left, top, right, bottom;  // clipped to the canvas, right and bottom exclusive
};

void clear(Image& canvas, const Rect& rect) {
  for (std::uint32_t y = rect.top; y < rect.bottom; ++y)
    std::fill_n(canvas.pixel(rect.left, y), std::size_t(rect.right - rect.left) * 4, 0);
}

}  // namespace

std::expected<Animation, std::string> decode_gif(std::string_view bytes, const Limits& limits) {
  // Declared before the handle, so it is destroyed after it and stays valid while giflib closes.
  Reader reader{bytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) {
    const char* text = GifErrorString(error);
    return std::unexpected(std::string("GIF 無法解碼：") + (text != nullptr ? text : "unknown error"));
  }
  // giflib keeps sizes as signed ints; a negative one becomes 0 and check_bounds refuses it.
  const std::uint32_t width = std::uint32_t(std::max(gif->SWidth, 0));
  const std::uint32_t height = std::uint32_t(std::max(gif->SHeight, 0));
  if (auto bounded = check_bounds(width, height, 0, limits); !bounded) return std::unexpected(bounded.error());

  Animation animation;
  animation.timed = true;
  Image canvas(width, height);
  // A graphics control block applies to the next image only. These defaults (no transparent
  // colour, no delay, nothing to dispose) serve an image that has none, and are put back after
  // each frame.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gif_failure(gif.get());
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gif_failure(gif.get());
      while (block != nullptr) {
        // The first byte of a block is its length and the data follows. A control block needs four
        // data bytes, so a shorter one is ignored.
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &control);
        // Each extension is read until giflib returns a null block, whatever its kind, so that the
        // next record starts at the right place.
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_failure(gif.get());
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    // Tested before the image is read, with the frames so far, so the frame past the limit is
    // never decompressed.
    if (auto bounded = check_bounds(width, height, animation.frames.size(), limits); !bounded) {
      return std::unexpected(bounded.error());
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_failure(gif.get());
    const GifImageDesc& desc = gif->Image;
    const std::uint32_t frame_width = std::uint32_t(std::max(desc.Width, 0));
    const std::uint32_t frame_height = std::uint32_t(std::max(desc.Height, 0));
    // A frame larger than the canvas is decompressed all the same; it must not cost more than one.
    if (auto bounded = check_bounds(frame_width, frame_height, animation.frames.size(), limits); !bounded) {
      return std::unexpected(bounded.error());
    }
    // A frame's own palette takes precedence over the one for the whole file.
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) return std::unexpected(std::string("GIF 無法解碼：畫格沒有色盤"));
    const std::uint32_t left = std::uint32_t(std::max(desc.Left, 0));
    const std::uint32_t top = std::uint32_t(std::max(desc.Top, 0));
    // The sums are made in 64 bits so they cannot wrap before being clipped. Left never exceeds
    // right, nor top bottom, so the differences taken in clear() cannot wrap either.
    const Rect rect{std::min(left, width), std::min(top, height),
                    std::uint32_t(std::min<std::uint64_t>(std::uint64_t(left) + frame_width, width)),
                    std::uint32_t(std::min<std::uint64_t>(std::uint64_t(top) + frame_height, height))};
    // Saved before the frame is drawn; other disposal methods are spared the copy.
    const Image before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas : Image();

    line.resize(frame_width);
    // Lines arrive in file order, and y is the row where each belongs.
    for (const std::uint32_t y : row_order(frame_height, desc.Interlace)) {
      if (DGifGetLine(gif.get(), line.data(), int(frame_width)) == GIF_ERROR) return gif_failure(gif.get());
      // The line has been read by now even if it is not shown: the compressed data must be
      // consumed to the end to reach the next record.
      if (top + y >= height) continue;
      for (std::uint32_t x = 0; x < frame_width && left + x < width; ++x) {
        const int index = line[x];
        // The canvas keeps its pixel here. NO_TRANSPARENT_COLOR is -1, which no index from 0 to
        // 255 equals.
        if (index == control.TransparentColor) continue;
        std::uint8_t* out = canvas.pixel(left + x, top + y);
        // An index beyond the palette has no colour and erases the pixel, unlike the transparent
        // index, which leaves it alone.
        if (index >= colours->ColorCount) {
          std::fill_n(out, 4, 0);
          continue;
        }
        const GifColorType& colour = colours->Colors[index];
        out[0] = colour.Red;
        out[1] = colour.Green;
        out[2] = colour.Blue;
        out[3] = 255;
      }
    }
    // GIF delays are in hundredths of a second: 7 becomes 70 ms, while 1 becomes 10 and is shown
    // as 100. The canvas is copied before the disposal below changes it.
    animation.frames.push_back({canvas, shown_delay_ms(std::uint64_t(std::max(control.DelayTime, 0)) * 10)});
    if (control.DisposalMode == DISPOSE_BACKGROUND) clear(canvas, rect);  // browsers clear to transparent
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
    control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (animation.frames.empty()) return std::unexpected(std::string("GIF 裡沒有畫格"));
  // With one frame there is nothing to time, so its delay does not count as an animation's.
  if (animation.frames.size() == 1) animation.timed = false;
  return animation;
}

}  // namespace pelu::make
