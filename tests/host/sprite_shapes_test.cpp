// What the host works out of a sheet before drawing it: its pixels, the pixels that take clicks, the
// shadow, and where a step can change the window.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "shell/sprite/image.hpp"
#include "shell/sprite/requests.hpp"
#include "shell/sprite/sheet_shapes.hpp"

namespace pelu {
namespace {

namespace sprite = shell::sprite;
using shell::Rect;

// An 8-bit RGBA PNG of `width` × `height` straight-alpha pixels.
std::string png(int width, int height, const std::vector<std::uint8_t>& rgba) {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(context, &header);
  spng_encode_image(context, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context, &size, &error);
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  spng_ctx_free(context);
  return bytes;
}

TEST(SpriteImage, DecodesIntoPremultipliedArgbAndNamesWhatIsWrong) {
  const auto image = sprite::decode_png(png(3, 1, {255, 0, 0, 128, 10, 20, 30, 0, 200, 100, 50, 255}), 1024);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{0x80800000, 0x00000000, 0xffc86432}));

  const std::string whole = png(2, 2, std::vector<std::uint8_t>(16, 200));
  for (auto [name, bytes, limit] :
       {std::tuple{"truncated", whole.substr(0, whole.size() - 20), 1024u},
        std::tuple{"no PNG", std::string("GIF89a"), 1024u}, std::tuple{"larger than the limit", whole, 1u}}) {
    const auto failed = sprite::decode_png(bytes, limit);
    ASSERT_FALSE(failed) << name;
    EXPECT_FALSE(failed.error().empty()) << name;
  }
}

// A sheet of 4 × 4 frames of `cell` px, clear but for the pixels set.
sprite::ArgbImage sheet(int cell, const std::vector<std::pair<std::pair<int, int>, std::uint8_t>>& alphas) {
  sprite::ArgbImage image{4 * cell, 4 * cell, std::vector<std::uint32_t>(16 * cell * cell)};
  for (auto [at, alpha] : alphas) image.pixels[at.second * image.width + at.first] = std::uint32_t(alpha) << 24;
  return image;
}

bool contains(const sprite::Region& region, int x, int y) {
  for (const Rect& r : region)
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  return false;
}

TEST(SpriteShapes, AFrameTakesClicksOnItsInkedPixelsGrownBySomeAndShowsItsSolidOnes) {
  // Frame 6 (second row, second column) of 16 px frames: one pixel that takes clicks, one too faint.
  const auto image = sheet(16, {{{16 + 8, 16 + 8}, 26}, {{16 + 2, 16 + 2}, 25}, {{16 + 12, 16 + 3}, 128}});
  const Rect frame = sprite::frame_rect(5, 16);
  EXPECT_EQ(frame, (Rect{16, 16, 16, 16}));
  const auto grab = sprite::inked_region(image, frame, sprite::GRAB_ALPHA, 3);
  EXPECT_EQ(grab, (sprite::Region{{9, 0, 7, 5}, {5, 5, 11, 2}, {5, 7, 7, 5}}))
      << "squares of 7 around the pixels at (12, 3) and (8, 8), in bands";
  const auto solid = sprite::inked_region(image, frame, sprite::SOLID_ALPHA - 1, 0);
  EXPECT_EQ(solid, (sprite::Region{{12, 3, 1, 1}}));
  // Mirrored about the frame's centre, a band's rectangles stay in order.
  EXPECT_EQ(sprite::mirrored({{0, 0, 2, 1}, {5, 0, 3, 1}}, 16), (sprite::Region{{8, 0, 3, 1}, {14, 0, 2, 1}}));
}

// The blur as filter effects define it: an opaque frame's shadow is whole inside, half across its
// edge (the pixels just inside and just outside add up to one), gone three standard deviations out;
// its weight stays what it was; and it is the same mirrored.
TEST(SpriteShapes, TheShadowIsTheFramesAlphaBlurredAsAGaussian) {
  for (double sigma : {10.0, 20.0}) {  // odd and even box sizes
    SCOPED_TRACE(sigma);
    const int cell = 160;
    std::vector<std::pair<std::pair<int, int>, std::uint8_t>> opaque;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) opaque.push_back({{x, y}, 255});
    const auto mask = sprite::shadow_mask(sheet(cell, opaque), sprite::frame_rect(0, cell), sigma);
    auto at = [&](int x, int y) {
      return int(mask.alpha[std::size_t(y - mask.area.y) * mask.stride + x - mask.area.x]);
    };
    EXPECT_EQ(at(80, 80), 255);
    EXPECT_NEAR(at(0, 80) + at(-1, 80), 255, 2);
    EXPECT_NEAR(at(cell - 1, 80) + at(cell, 80), 255, 2);
    EXPECT_LE(at(int(-3 * sigma), 80), 2);
    EXPECT_EQ(at(40, 80), at(cell - 1 - 40, 80));

    long weight = 0;
    for (int y = mask.area.y; y < mask.area.y + mask.area.height; ++y)
      for (int x = mask.area.x; x < mask.area.x + mask.area.width; ++x) weight += at(x, y);
    EXPECT_NEAR(double(weight) / (255.0 * cell * cell), 1.0, 0.01);
  }
}

// A step between frames repaints only what the sheet can paint: every shadow pixel and every frame
// pixel lies in it, and it comes in squares of the block size.
TEST(SpriteShapes, WhatASheetPaintsHoldsEveryFrameAndShadowPixelInBlocks) {
  const int scale = 1;
  const int cell = 160;
  const auto image = sheet(cell, {{{20, 30}, 255}, {{cell + 150, 10}, 40}, {{3 * cell + 80, 3 * cell + 159}, 255}});
  const auto shadows = sprite::sheet_shadows(image, scale, sprite::AWAKE_SHADOW);
  EXPECT_EQ(shadows.offset_y, 8);
  const int block = sprite::PAINT_BLOCK_CSS_PX * scale;
  for (const Rect& r : shadows.painted) {
    EXPECT_EQ(r.x % block, 0);
    EXPECT_EQ(r.y % block, 0);
  }
  for (int frame : {0, 1, 15}) {
    const auto& mask = shadows.masks[frame];
    for (int y = 0; y < mask.area.height; ++y)
      for (int x = 0; x < mask.area.width; ++x)
        if (mask.alpha[std::size_t(y) * mask.stride + x]) {
          ASSERT_TRUE(contains(shadows.painted, mask.area.x + x, mask.area.y + y + shadows.offset_y))
              << "frame " << frame << " shadow at " << x << ", " << y;
        }
  }
  EXPECT_TRUE(contains(shadows.painted, 20, 30));
  EXPECT_TRUE(contains(shadows.painted, 150, 10));
  EXPECT_TRUE(contains(shadows.painted, 80, 159));
  EXPECT_FALSE(contains(shadows.painted, 80, 300)) << "far below every frame and shadow";
}

TEST(SpriteRequests, TheStageAndBoxInDevicePixels) {
  const sprite::Stage open{18, 4, 224, 224};
  EXPECT_EQ(sprite::stage_rect(open, 2), (Rect{36, 8, 448, 448}));
  EXPECT_EQ(sprite::box_rect(open, 2), (Rect{100, 72, 320, 320}));
  EXPECT_EQ(sprite::box_rect({0.25, 0, 224, 224}, 1), (Rect{32, 32, 160, 160}));
}

TEST(SpriteRequests, ArgumentsAreCheckedWithTheInvalidArgumentText) {
  using shell::Object;
  using shell::Value;
  const Object good{{"key", std::string("idle")}, {"sheet", std::string("pelu://app/sheets/1/0.png")},
                    {"cycleMs", 3000.0},          {"once", false},
                    {"mirrored", true},           {"sleeping", false}};
  const auto shown = sprite::show_request(good);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(shown->key, "idle");
  EXPECT_TRUE(shown->mirrored);
  auto with = [&](const char* name, Value value) {
    Object args = good;
    for (auto& [key, member] : args)
      if (key == name) member = std::move(value);
    return sprite::show_request(args);
  };
  struct Case {
    const char* name;
    Value value;
    const char* text;
  };
  for (const Case& c : {Case{"key", 1.0, "命令 sprite.show 的參數 key 無效：需要字串"},
                        Case{"cycleMs", 0.0, "命令 sprite.show 的參數 cycleMs 無效：需要正數"},
                        Case{"cycleMs", std::string("3000"), "命令 sprite.show 的參數 cycleMs 無效：需要數字"},
                        Case{"sleeping", nullptr, "命令 sprite.show 的參數 sleeping 無效：需要布林值"}}) {
    const auto refused = with(c.name, c.value);
    EXPECT_EQ(refused ? "" : refused.error(), c.text);
  }
  const auto negative = sprite::stage_request(Object{{"x", 0.0}, {"y", 0.0}, {"width", -1.0}, {"height", 4.0}});
  EXPECT_EQ(negative ? "" : negative.error(), "命令 sprite.stage 的參數 width 無效：需要不小於 0 的數");
}

}  // namespace
}  // namespace pelu
