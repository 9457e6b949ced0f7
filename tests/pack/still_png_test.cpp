// Whether a sheet shows as a still picture, for the checker and for pack.open alike.
#include "pack/still_png.hpp"

#include <gtest/gtest.h>

#include "pack/png_chunks.hpp"
#include "pack/rgba_png.hpp"

namespace pelu::pack {
namespace {

// A small opaque square of RGBA pixels, as libspng writes it.
std::string still_png(std::uint32_t edge = 16) {
  const std::vector<std::uint8_t> pixels(std::size_t(edge) * edge * 4, 0x80);
  auto png = rgba_png(edge, edge, pixels);
  EXPECT_TRUE(png.has_value());
  return png.value_or("");
}

// `png` with a chunk put in before the first chunk of type `before`.
std::string with_chunk(const std::string& png, std::string_view type, std::string_view before) {
  std::size_t at = PNG_SIGNATURE_BYTES;
  for (const PngChunk& c : png_chunks(png)) {
    if (c.type == before) break;
    at = c.end;
  }
  return png.substr(0, at) + png_chunk(type, std::string(8, '\0')) + png.substr(at);
}

TEST(StillPng, TellsWhatKeepsASheetFromShowing) {
  const std::string good = still_png();
  struct Case {
    const char* name;
    std::string png;
    std::optional<StillPngFault> expected;
  };
  const Case cases[] = {
      {"a still picture", good, std::nullopt},
      {"an animated PNG", with_chunk(good, "acTL", "IDAT"), StillPngFault{true, ""}},
      {"acTL after the image data animates nothing", with_chunk(good, "acTL", "IEND"), std::nullopt},
      {"cut short in its image data", good.substr(0, good.size() - 20), StillPngFault{false, "end of stream"}},
      {"a header alone", still_png(1024).substr(0, 33), StillPngFault{false, "end of stream"}},
      {"larger than a sheet", still_png(1025), StillPngFault{false, "image width exceeds user limit"}},
  };
  for (const auto& c : cases) {
    // Rows dropped (the host) and kept (the checker) must judge alike.
    std::vector<std::uint8_t> rgba;
    for (auto* kept : {static_cast<std::vector<std::uint8_t>*>(nullptr), &rgba}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", rows kept" : ", rows dropped"));
      const auto fault = still_png_fault(c.png, kept);
      ASSERT_EQ(fault.has_value(), c.expected.has_value());
      if (!fault) continue;
      EXPECT_EQ(fault->animated, c.expected->animated);
      EXPECT_EQ(fault->description, c.expected->description);
    }
  }
  std::vector<std::uint8_t> rgba;
  ASSERT_FALSE(still_png_fault(good, &rgba));
  EXPECT_EQ(rgba, std::vector<std::uint8_t>(16 * 16 * 4, 0x80));
}

// The first sheet in the record's order that will not show is named, whichever thread finds it.
TEST(StillPng, NamesTheFirstSheetOfThePackThatWillNotShow) {
  const std::string good = still_png();
  const std::string cut = good.substr(0, good.size() - 20);
  LoadedPack pack;
  pack.idle = good;
  pack.walking = good;
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    pack.custom_actions.emplace_back();
    pack.custom_actions.back().id = id;
    pack.custom_actions.back().sprite = good;
  }
  EXPECT_EQ(undisplayable_sheet_message(pack), std::nullopt);
  pack.custom_actions[6].sprite = cut;
  pack.custom_actions[2].sprite = with_chunk(good, "acTL", "IDAT");
  EXPECT_EQ(undisplayable_sheet_message(pack), "角色包的圖片無法顯示：sprites/actions/c.png");
  pack.walking = cut;
  EXPECT_EQ(undisplayable_sheet_message(pack), "角色包的圖片無法顯示：sprites/walking.png");
}

}  // namespace
}  // namespace pelu::pack
