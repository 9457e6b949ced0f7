// The sample pack's preview against a committed picture of it, and the pace of its animation.
#include "preview.hpp"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "pack/loader.hpp"
#include "pack_sheets.hpp"

namespace pelu::check {
namespace {

pack::LoadedPack load_sample() {
  auto pack = pack::load_pack_from_path(SAMPLE_PACK);
  if (!pack) throw std::runtime_error(pack.error());
  return std::move(*pack);
}

bool inside(const std::vector<Area>& areas, int x, int y) {
  constexpr int INK_OVERHANG = 2;  // glyphs may draw a little past their logical box
  for (const Area& a : areas) {
    if (x >= a.x - INK_OVERHANG && x < a.x + a.width + INK_OVERHANG && y >= a.y - INK_OVERHANG &&
        y < a.y + a.height + INK_OVERHANG) {
      return true;
    }
  }
  return false;
}

int channel_difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
  return most;
}

// The frames must match all but exactly (scaling is cairo's, the same everywhere); where text
// renders, a font or rasteriser a version apart may move a few edge pixels, but not a glyph.
TEST(Preview, ContactSheetOfTheSampleMatchesTheCommittedPicture) {
  const auto sheet = contact_sheet(SAMPLE_PACK, load_sample());
  ASSERT_TRUE(sheet) << sheet.error();
  const Surface expected(cairo_image_surface_create_from_png(EXPECTED_PREVIEW), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(expected.get()), CAIRO_STATUS_SUCCESS) << EXPECTED_PREVIEW;
  cairo_surface_t* got = sheet->image.get();
  const int width = cairo_image_surface_get_width(got);
  const int height = cairo_image_surface_get_height(got);
  ASSERT_EQ(width, cairo_image_surface_get_width(expected.get()));
  ASSERT_EQ(height, cairo_image_surface_get_height(expected.get()));

  int picture_pixels_off = 0;
  int text_pixels = 0;
  int text_pixels_off = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(got) +
                                                             y * cairo_image_surface_get_stride(got));
    const auto* want = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(expected.get()) +
                                                              y * cairo_image_surface_get_stride(expected.get()));
    for (int x = 0; x < width; ++x) {
      const int difference = channel_difference(row[x], want[x]);
      if (inside(sheet->text_areas, x, y)) {
        ++text_pixels;
        text_pixels_off += difference > 48;
      } else {
        picture_pixels_off += difference > 2;
      }
    }
  }
  EXPECT_EQ(picture_pixels_off, 0);
  EXPECT_LE(text_pixels_off, text_pixels / 100) << "of " << text_pixels << " pixels where text renders";
  // Eight labels at least: the title, four states and the sample's three actions.
  EXPECT_EQ(sheet->text_areas.size(), 8u);
}

TEST(Preview, AnimationPlaysEachSheetAtItsOwnPace) {
  const auto pack = load_sample();
  const auto webp = animated_webp(SAMPLE_PACK, pack);
  ASSERT_TRUE(webp) << webp.error();
  const WebPData data{reinterpret_cast<const std::uint8_t*>(webp->data()), webp->size()};
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, nullptr),
                                                                                   WebPAnimDecoderDelete);
  ASSERT_TRUE(decoder);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
  EXPECT_EQ(info.canvas_width, 224u);
  EXPECT_EQ(info.loop_count, 0u);

  // Each sheet's frames, a sixteenth of its cycle each; loops twice over.
  std::vector<double> expected_ms;
  for (const auto& sheet : pack_sheets(pack)) {
    if (!sheet.own_sheet) continue;
    for (int step = 0; step < (sheet.loops ? 32 : 16); ++step) expected_ms.push_back(double(sheet.duration_ms) / 16);
  }
  std::vector<double> got_ms;
  int previous_end = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* pixels = nullptr;
    int end = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &pixels, &end));
    got_ms.push_back(end - previous_end);
    previous_end = end;
  }
  ASSERT_EQ(got_ms.size(), expected_ms.size());
  for (std::size_t i = 0; i < got_ms.size(); ++i) EXPECT_NEAR(got_ms[i], expected_ms[i], 1.0) << "frame " << i;
  // The whole preview lasts exactly its cycles: 2 × (3000 + 5000 + 1200 + 1200) + 1200 + 1000 + 2 × 2400.
  EXPECT_EQ(previous_end, 27800);
}

}  // namespace
}  // namespace pelu::check
