// What the maker does with frames: their timing into 16 cells, one scale for the pack, one
// baseline and centre, and a filter unless the picture is pixel art.
#include <gtest/gtest.h>

#include <set>

#include "layout.hpp"
#include "make_pack.hpp"
#include "pack/still_png.hpp"
#include "test_images.hpp"
#include "timing.hpp"

namespace pelu::make {
namespace {

using namespace testing;

TEST(FrameCells, HoldFewFramesByTheirDelaysAndSampleManyByTime) {
  using Cells = std::array<std::size_t, SHEET_FRAMES>;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> delays;
    Cells expected;
  };
  std::vector<std::uint32_t> thirty_two(32, 50);
  std::vector<std::uint32_t> uneven = {400, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                       100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  const Case cases[] = {
      {"one frame", {100}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"four alike", {100, 100, 100, 100}, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
      {"three alike: the spare cell to the first", {100, 100, 100}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
      {"one long frame", {300, 100}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
      {"a frame too short for a cell keeps one", {1000, 1, 1000}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2}},
      {"sixteen", std::vector<std::uint32_t>(16, 70), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"thirty-two: every other", thirty_two, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
      {"many, sampled by time", uneven, {0, 0, 0, 1, 2, 4, 5, 7, 8, 9, 11, 12, 14, 15, 17, 18}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_cells(c.delays), c.expected) << c.name;
}

SheetSource still_sheet(const char* name, Image image) {
  SheetSource sheet{name, false, name, {}, std::nullopt, "", "loop"};
  sheet.animation.frames.push_back({std::move(image), 1});
  return sheet;
}

Image decoded(const ArchiveEntry& entry) {
  Image image(1024, 1024);
  EXPECT_FALSE(pack::still_png_fault(entry.data, &image.rgba)) << entry.name;
  return image;
}

// The bounds of the first cell.
Bounds first_cell(const Image& sheet) {
  Image cell(CELL_PX, CELL_PX);
  for (std::uint32_t y = 0; y < CELL_PX; ++y) std::copy_n(sheet.pixel(0, y), CELL_PX * 4, cell.pixel(0, y));
  return image_bounds(cell);
}

TEST(MakePack, KeepsOneScaleForThePackAndPutsEverySheetOnOneBaselineAndCentre) {
  PackSource source{"two", "two", {}};
  // Idle and dragging share a canvas, where dragging is drawn 20 px higher; walking, on a canvas of
  // another size and off its middle, is half their height.
  source.sheets.push_back(still_sheet("idle", figure(160, 160, 100)));
  source.sheets.push_back(still_sheet("dragging", figure(160, 160, 100, 0, 20)));
  source.sheets.push_back(still_sheet("walking", figure(300, 200, 50, 60, 40)));
  const auto made = make_pack(source, {.pixel_art = false, .limits = {}});
  ASSERT_TRUE(made.has_value()) << made.error();
  ASSERT_EQ(made->entries.size(), 4u);
  EXPECT_EQ(made->entries[0].name, "manifest.json");
  EXPECT_EQ(made->entries[1].name, "sprites/idle.png");
  EXPECT_EQ(made->entries[2].name, "sprites/walking.png");
  EXPECT_EQ(made->entries[3].name, "sprites/dragging.png");
  const Bounds idle = first_cell(decoded(made->entries[1]));
  const Bounds walking = first_cell(decoded(made->entries[2]));
  const Bounds dragging = first_cell(decoded(made->entries[3]));
  // The shared canvas's union, 120 px tall, fills the cell's 240: twice the size for every sheet.
  EXPECT_NEAR(idle.height(), 200, 2);
  EXPECT_NEAR(dragging.height(), 200, 2);
  EXPECT_NEAR(walking.height(), 100, 2);
  EXPECT_NEAR(idle.bottom, BASELINE_PX, 1);
  EXPECT_NEAR(walking.bottom, BASELINE_PX, 1);
  EXPECT_NEAR(dragging.bottom, BASELINE_PX - 40, 1);
  for (const Bounds& bounds : {idle, walking, dragging})
    EXPECT_NEAR((bounds.left + bounds.right) / 2.0, CELL_PX / 2.0, 1);
}

// Colours of the first cell (or of a smaller image), and whether any pixel there is partly transparent.
std::pair<std::set<std::uint32_t>, bool> palette(const Image& sheet) {
  std::set<std::uint32_t> colours;
  bool soft = false;
  for (std::uint32_t y = 0; y < std::min<std::uint32_t>(CELL_PX, sheet.height); ++y) {
    for (std::uint32_t x = 0; x < std::min<std::uint32_t>(CELL_PX, sheet.width); ++x) {
      const std::uint8_t* p = sheet.pixel(x, y);
      if (p[3] != 0 && p[3] != 255) soft = true;
      if (p[3] == 255) colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  }
  return {colours, soft};
}

TEST(MakePack, ScalesPixelArtByWholePixelsAndEverythingElseWithAFilter) {
  // A 12 × 12 sprite in three colours, and the same drawn at four times its size.
  Image art = figure(12, 12, 10);
  art.pixel(6, 9)[0] = 200;
  Image enlarged(48, 48);
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 48; ++x) std::copy_n(art.pixel(x / 4, y / 4), 4, enlarged.pixel(x, y));
  const std::set<std::uint32_t> colours = palette(art).first;

  struct Case {
    const char* name;
    Image image;
    std::optional<bool> pixel_art;
    bool crisp;
  };
  const Case cases[] = {
      {"small pixel art, detected", art, std::nullopt, true},
      {"pixel art drawn enlarged, detected", enlarged, std::nullopt, true},
      {"pixel art the user wants smooth", art, false, false},
      {"a large figure is no pixel art", figure(200, 200, 180), std::nullopt, false},
      {"unless the user says so", figure(200, 200, 180), true, true},
  };
  for (const auto& c : cases) {
    PackSource source{"art", "art", {}};
    source.sheets.push_back(still_sheet("idle", c.image));
    const auto made = make_pack(source, {.pixel_art = c.pixel_art, .limits = {}});
    ASSERT_TRUE(made.has_value()) << made.error();
    const auto [made_colours, soft] = palette(decoded(made->entries[1]));
    EXPECT_EQ(!soft, c.crisp) << c.name;
    if (c.crisp && c.image.width <= 48) {
      EXPECT_EQ(made_colours, colours) << c.name;
    }
    // Whole source pixels: the art's 10 rows fill the 240 px at 24 to one.
    if (c.crisp && c.image.width <= 48) {
      EXPECT_EQ(first_cell(decoded(made->entries[1])).height(), 240u) << c.name;
    }
  }
}

}  // namespace
}  // namespace pelu::make
