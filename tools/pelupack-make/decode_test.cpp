// The decoders compose frames as a browser shows them, and refuse what is too large before decoding it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "decode.hpp"
#include "test_images.hpp"

namespace pelu::make {
namespace {

using namespace testing;

constexpr std::uint8_t R[4] = {255, 0, 0, 255};
constexpr std::uint8_t G[4] = {0, 255, 0, 255};
constexpr std::uint8_t B[4] = {0, 0, 255, 255};
// Alpha 128 is just over half, so blending it over red must give a mix that differs from both
// colours.
constexpr std::uint8_t HALF_B[4] = {0, 0, 255, 128};
constexpr std::uint8_t NONE[4] = {0, 0, 0, 0};

// Taking the colour as a reference to an array of four makes a colour of another length fail to
// compile.
Image filled(std::uint32_t width, std::uint32_t height, const std::uint8_t (&colour)[4]) {
  Image image(width, height);
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) std::copy_n(colour, 4, &image.rgba[at]);
  return image;
}

// A 4 × 4 canvas as rows of letters: r g b, x transparent, p the half blue over red.
std::vector<std::string> letters(const Image& image) {
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::string row;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      const auto is = [p](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
      };
      // Alpha is tested first, so a transparent pixel is x whatever colour it still carries. A
      // colour outside the list becomes '?', which no expected canvas contains, so a blending
      // error shows up in the failed comparison.
      row += p[3] == 0              ? 'x'
             : is(255, 0, 0, 255)   ? 'r'
             : is(0, 255, 0, 255)   ? 'g'
             : is(0, 0, 255, 255)   ? 'b'
             : is(127, 0, 128, 255) ? 'p'
                                    : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

using Canvases = std::vector<std::vector<std::string>>;

// Reduces a whole animation to text, so that one comparison covers every frame and a failure
// prints readable rows.
Canvases canvases(const Animation& animation) {
  Canvases all;
  for (const auto& frame : animation.frames) all.push_back(letters(frame.image));
  return all;
}

TEST(Decoders, ComposeFramesByTheirBlendAndDisposeOperations) {
  // Red all over; half blue over it, then back; green at a corner, then cleared; a pixel replaced by nothing.
  const std::string apng = apng_of(4, 4,
                                   {{filled(4, 4, R), 0, 0, 1, 10, 0, 0},
                                    {filled(2, 2, HALF_B), 1, 1, 0, 1, 2, 1},
                                    {filled(1, 1, G), 0, 0, 1, 4, 1, 0},
                                    {filled(1, 1, NONE), 3, 3, 3, 100, 0, 0}});
  auto animation = decode_png(apng, {});
  ASSERT_TRUE(animation.has_value()) << animation.error();
  // The half blue square at (1, 1) gives four p pixels, and its dispose operation 2 brings the red
  // back for the third canvas. The green corner is disposed to background, so the fourth shows x
  // there. The last frame blends by source, so its transparent pixel replaces the red at (3, 3).
  EXPECT_EQ(canvases(*animation), (Canvases{{"rrrr", "rrrr", "rrrr", "rrrr"},
                                            {"rrrr", "rppr", "rppr", "rrrr"},
                                            {"grrr", "rrrr", "rrrr", "rrrr"},
                                            {"xrrr", "rrrr", "rrrr", "rrrx"}}));
  std::vector<std::uint32_t> delays;
  for (const auto& frame : animation->frames) delays.push_back(frame.delay_ms);
  // The sources are 1/10, 0/1, 1/4 and 3/100 of a second.
  EXPECT_EQ(delays, (std::vector<std::uint32_t>{100, 100, 250, 30}));  // 0 s shows as 100 ms, as browsers do
  EXPECT_TRUE(animation->timed);

  // The same with GIF's disposal methods; a transparent pixel of a frame leaves the canvas as it was.
  Image blue = filled(2, 2, B);
  // Placed at (2, 2), this one transparent pixel must let the red through, which is why the third
  // row of the second canvas ends in a single b and the fourth in two.
  std::copy_n(NONE, 4, blue.pixel(0, 0));
  const std::string gif = gif_of(4, 4,
                                 {{filled(4, 4, R), 0, 0, 10, DISPOSE_DO_NOT},
                                  {blue, 2, 2, 10, DISPOSE_PREVIOUS},
                                  {filled(1, 1, G), 0, 0, 10, DISPOSE_BACKGROUND},
                                  {filled(1, 1, B), 3, 0, 1, DISPOSE_DO_NOT}});
  animation = decode_gif(gif, {});
  ASSERT_TRUE(animation.has_value()) << animation.error();
  // The blue square is gone from the third canvas because its frame restores what was there
  // before. The green pixel is cleared after its frame, leaving x beside the new blue at the other
  // end of the row.
  EXPECT_EQ(canvases(*animation), (Canvases{{"rrrr", "rrrr", "rrrr", "rrrr"},
                                            {"rrrr", "rrrr", "rrrb", "rrbb"},
                                            {"grrr", "rrrr", "rrrr", "rrrr"},
                                            {"xrrb", "rrrr", "rrrr", "rrrr"}}));
  // One hundredth of a second is 10 ms, which still falls under the rule for short delays.
  EXPECT_EQ(animation->frames.back().delay_ms, 100u);

  // An APNG whose IDAT image is not part of the animation, and a still PNG.
  animation = decode_image(apng_of(4, 4, {{filled(4, 4, G)}, {filled(4, 4, B)}}, true), {});
  ASSERT_TRUE(animation.has_value()) << animation.error();
  // Exactly two canvases: the IDAT image must not appear as a third.
  EXPECT_EQ(canvases(*animation), (Canvases{{"gggg", "gggg", "gggg", "gggg"}, {"bbbb", "bbbb", "bbbb", "bbbb"}}));
  animation = decode_image(png_of(filled(4, 4, G)), {});
  ASSERT_TRUE(animation.has_value()) << animation.error();
  EXPECT_EQ(animation->frames.size(), 1u);
  // A still picture has no delay of its own, and timed says so.
  EXPECT_FALSE(animation->timed);

  animation = decode_image(webp_of({filled(4, 4, R), filled(4, 4, G), filled(4, 4, B)}, 70), {});
  ASSERT_TRUE(animation.has_value()) << animation.error();
  // Only the number of frames and a delay are compared for WebP, not the colours.
  EXPECT_EQ(canvases(*animation).size(), 3u);
  EXPECT_EQ(animation->frames[1].delay_ms, 70u);
}

TEST(Decoders, RefuseWhatIsTooLargeOrBrokenBeforeDecodingIt) {
  // The pixel limit is 8192, two full 64 × 64 canvases. Three such frames keep to the frame and
  // edge limits but need 12288 pixels, so that case can fail on the total alone.
  const Limits limits{.max_frames = 3, .max_edge_px = 64, .max_total_pixels = 64 * 64 * 2};
  const auto gif_frames = [](int count, std::uint32_t width, std::uint32_t height) {
    std::vector<GifFrame> frames(std::size_t(count), GifFrame{filled(width, height, R)});
    return gif_of(width, height, frames);
  };
  const auto apng_frames = [](int count, std::uint32_t edge) {
    return apng_of(edge, edge, std::vector<ApngFrame>(std::size_t(count), ApngFrame{filled(edge, edge, R)}));
  };
  std::string bad_checksum = apng_frames(2, 8);
  // The file ends with 12 bytes of IEND, preceded by the 4-byte checksum of the fdAT, so 20 from
  // the end is the fourth-last byte of its data. Flipping one bit there leaves the chunk's length
  // and sequence number intact, and only the checksum can tell.
  bad_checksum[bad_checksum.size() - 20] ^= 1;  // inside the last fdAT
  // The second frame spans x from 6 to 10 on a canvas 8 wide.
  std::string outside = apng_of(8, 8, {{filled(8, 8, R)}, {filled(4, 4, G), 6, 0}});
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Whole messages are compared, so each case also proves which check refused the file: a broken
  // file that failed for another reason would not pass.
  const Case cases[] = {
      {"too many GIF frames", gif_frames(5, 8, 8), "畫格超過上限 3 格"},
      {"a GIF canvas too wide", gif_frames(1, 100, 10), "畫布 100 × 10 超過上限 64 × 64"},
      {"too many APNG frames, as acTL declares", apng_frames(4, 8), "畫格超過上限 3 格"},
      {"too many pixels in all", apng_frames(3, 64), "全部畫格的像素超過上限 8192 個"},
      {"too many WebP frames", webp_of({filled(8, 8, R), filled(8, 8, G), filled(8, 8, R), filled(8, 8, G)}, 100),
       "畫格超過上限 3 格"},
      {"a WebP cut short", webp_of({filled(8, 8, R), filled(8, 8, G)}, 100).substr(0, 40),
       "WebP 無法解碼：檔案損毀或不完整"},
      {"an APNG chunk damaged", bad_checksum, "PNG 無法解碼：fdAT 區塊的檢查碼不符"},
      {"an APNG frame off its canvas", outside, "PNG 無法解碼：第 2 格超出畫布"},
      {"a JPEG", "\xff\xd8\xff\xe0 JFIF", "不是 GIF、WebP 或 PNG 圖片"},
  };
  for (const auto& c : cases) {
    const auto animation = decode_image(c.bytes, limits);
    // A file that decodes against expectation yields the word "decoded", which matches no message,
    // and error() is not called on a success.
    EXPECT_EQ(animation ? "decoded" : animation.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace pelu::make
