/*
 * Draws 1024 × 1024 RGBA sheets in memory and turns them into PNG bytes. square() paints into one
 * of sixteen 256-pixel cells, and encode() lets libspng write the file first, then splices chunks
 * and bytes into the finished string at offsets counted from either end.
 */
#include "test_sheet.hpp"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "pack/png_chunks.hpp"

namespace pelu::check::testing {
namespace {

// libspng writes IHDR first (33 bytes with the signature) and ends with IEND (12 bytes).
constexpr std::size_t AFTER_IHDR = 33;
constexpr std::size_t IEND_BYTES = 12;

}  // namespace

// Frames count from 1, left to right, four to a row: frame 6 gives column 5 % 4 = 1 and row 5 / 4
// = 1, so its cell starts at (256, 256). Nothing is clipped, so x + size and y + size must stay
// within 256 to keep out of the next cell.
TestSheet& TestSheet::square(int frame, int x, int y, int size) {
  const int left = (frame - 1) % 4 * 256 + x;
  const int top = (frame - 1) / 4 * 256 + y;
  for (int row = top; row < top + size; ++row) {
    for (int column = left; column < left + size; ++column) {
      std::uint8_t* pixel = &rgba[(std::size_t(row) * 1024 + column) * 4];
      pixel[0] = 40;
      pixel[1] = 160;
      pixel[2] = 90;
      pixel[3] = 255;
    }
  }
  return *this;
}

TestSheet steady_sheet() {
  TestSheet sheet;
  for (int frame = 1; frame <= 16; ++frame) sheet.square(frame, 96, 96);
  return sheet;
}

std::string encode(const TestSheet& sheet, const Encoding& encoding) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = 1024;
  header.height = 1024;
  header.bit_depth = std::uint8_t(encoding.bit_depth);
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(context.get(), &header);
  std::string text(encoding.text_bytes, 'x');
  spng_text chunk{};
  if (encoding.text_bytes > 0) {
    std::strcpy(chunk.keyword, "Comment");
    chunk.type = SPNG_TEXT;
    chunk.length = text.size();
    chunk.text = text.data();
    spng_set_text(context.get(), &chunk, 1);
  }
  // 16-bit samples go in as PNG stores them: big-endian, each 8-bit value spread over 0 to 65535.
  std::vector<std::uint8_t> samples;
  if (encoding.bit_depth == 16) {
    // Writing the byte twice multiplies it by 257: 40 becomes 10280 and 255 becomes 65535.
    for (const std::uint8_t value : sheet.rgba) samples.insert(samples.end(), {value, value});
  } else {
    samples = sheet.rgba;
  }
  if (int error =
          spng_encode_image(context.get(), samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    throw std::runtime_error(spng_strerror(error));
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr) throw std::runtime_error(spng_strerror(error));
  std::string png(static_cast<const char*>(buffer), size);
  // The buffer is the caller's to free once libspng hands it over, so it goes after the copy.
  std::free(buffer);
  if (encoding.animated) png.insert(AFTER_IHDR, pack::png_chunk("acTL", std::string(8, '\0')));
  if (encoding.surplus_bytes > 0) {
    // Counted back from the end, so this must come before the trailing zeros are added.
    png.insert(png.size() - IEND_BYTES, pack::png_chunk("IDAT", std::string(encoding.surplus_bytes, '\x77')));
  }
  return png + std::string(encoding.trailing_bytes, '\0');
}

}  // namespace pelu::check::testing
