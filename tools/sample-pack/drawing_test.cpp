/*
 * Draws the pack's state and action sheets in memory and tests their pixels: frames must hold
 * something, stay clear of their cell edges and change from one to the next, and one-shots must
 * finish on the idle sheet's first frame. These tests take their sheets from every_sheet() and
 * read them through Cell, so a sheet added to the pack lists is covered without a new test. The
 * last test instead reads header bytes of encoded PNGs.
 */
#include "icon.hpp"
#include "pack_contents.hpp"
#include "sheet.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace pelu::sample {
namespace {

struct NamedSheet {
    std::string name;
    Frames frames;
    bool loops;
};

// State sheets count as loops without being asked; an action does so only if its playback is
// exactly "loop". So "dance" gets the wrap check, while "wave" and "jump" get the idle-ending
// check.
std::vector<NamedSheet> every_sheet() {
    std::vector<NamedSheet> sheets;
    for (const StateSheet& sheet : state_sheets()) sheets.push_back({sheet.entry, sheet.frames(), true});
    for (const SampleAction& action : sample_actions()) {
        sheets.push_back({action_entry(action), action.frames(), action.playback == "loop"});
    }
    return sheets;
}

// Pixels of one frame of a drawn sheet, as ARGB32 words.
struct Cell {
    // Borrowed pointer: the Surface it came from must outlive the Cell.
    cairo_surface_t* sheet;
    std::size_t frame;

    // x and y are relative to the frame and must lie in 0..CELL_PX - 1. Frame 5 sits in column 1,
    // row 1, so its pixel (0, 0) is sheet pixel (256, 256).
    std::uint32_t at(int x, int y) const {
        const int left = static_cast<int>(frame % SHEET_COLUMNS) * CELL_PX;
        const int top = static_cast<int>(frame / SHEET_COLUMNS) * CELL_PX;
        const unsigned char* row =
            cairo_image_surface_get_data(sheet) + (top + y) * cairo_image_surface_get_stride(sheet);
        std::uint32_t pixel;
        // Copying the four bytes avoids reading a byte buffer through an integer pointer.
        std::memcpy(&pixel, row + (left + x) * 4, sizeof pixel);
        return pixel;
    }
};

bool same_pixels(const Cell& a, const Cell& b) {
    for (int y = 0; y < CELL_PX; ++y) {
        for (int x = 0; x < CELL_PX; ++x) {
            if (a.at(x, y) != b.at(x, y)) return false;
        }
    }
    return true;
}

// Distance from the drawing to the nearest cell edge; CELL_PX for an empty cell.
int margin(const Cell& cell) {
    int result = CELL_PX;
    for (int y = 0; y < CELL_PX; ++y) {
        for (int x = 0; x < CELL_PX; ++x) {
            // Alpha is the top byte of the word, so even a barely visible pixel counts as part of
            // the drawing.
            if ((cell.at(x, y) >> 24) == 0) continue;
            // The pixel (3, 100) has distances 3, 100, 252 and 155, so it brings the result down
            // to 3.
            result = std::min({result, x, y, CELL_PX - 1 - x, CELL_PX - 1 - y});
        }
    }
    return result;
}

// The player's drop shadow and the neighbouring frame both need clear space around a frame.
constexpr int MIN_MARGIN_PX = 4;

TEST(SampleSheets, EveryFrameIsDrawnAndKeepsClearOfItsCellEdges) {
    for (const NamedSheet& sheet : every_sheet()) {
        const Surface surface = draw_sheet(sheet.frames);
        for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
            const int m = margin({surface.get(), i});
            EXPECT_LT(m, CELL_PX) << sheet.name << " frame " << i + 1 << " is empty";
            EXPECT_GE(m, MIN_MARGIN_PX) << sheet.name << " frame " << i + 1;
        }
    }
}

TEST(SampleSheets, EveryFrameDiffersFromTheOneBefore) {
    for (const NamedSheet& sheet : every_sheet()) {
        const Surface surface = draw_sheet(sheet.frames);
        for (std::size_t i = 1; i < FRAMES_PER_SHEET; ++i) {
            EXPECT_FALSE(same_pixels({surface.get(), i - 1}, {surface.get(), i})) << sheet.name << " frame " << i + 1;
        }
        // A loop that repeated its first frame at the end would stutter at every pass.
        if (sheet.loops) {
            EXPECT_FALSE(same_pixels({surface.get(), FRAMES_PER_SHEET - 1}, {surface.get(), 0}))
                << sheet.name << " wrap";
        }
    }
}

// A one-shot holds its last frame until it ends and the idle sheet comes back at frame 1.
TEST(SampleSheets, OneShotsEndOnTheFirstIdleFrame) {
    const Surface idle = draw_sheet(idle_frames());
    for (const NamedSheet& sheet : every_sheet()) {
        if (sheet.loops) continue;
        const Surface surface = draw_sheet(sheet.frames);
        EXPECT_TRUE(same_pixels({surface.get(), FRAMES_PER_SHEET - 1}, {idle.get(), 0})) << sheet.name;
    }
}

struct PngHeader {
    std::uint32_t width, height;
    int bit_depth, colour_type;
};

// Needs at least 26 bytes. The 8-byte signature, 4-byte chunk length and 4-byte "IHDR" come first,
// which puts the width at 16, the height at 20, the bit depth at 24 and the colour type at 25.
PngHeader read_header(const Bytes& png) {
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    return {be32(16), be32(20), png[24], png[25]};
}

TEST(SamplePngs, AreEightBitRgbaOfTheirSize) {
    constexpr int RGBA = 6;
    struct Case {
        std::string name;
        std::expected<Bytes, std::string> png;
        std::uint32_t edge;
    };
    std::vector<Case> cases;
    cases.push_back({"idle sheet", render_sheet(idle_frames()), SHEET_PX});
    for (int size : ICON_SIZES)
        cases.push_back({std::to_string(size) + " px icon", render_icon(size), static_cast<std::uint32_t>(size)});
    for (const Case& c : cases) {
        // Both assertions must stop the test here, since the lines below dereference the result
        // and index its bytes.
        ASSERT_TRUE(c.png.has_value()) << c.name << ": " << c.png.error();
        ASSERT_GE(c.png->size(), 26u) << c.name;
        const PngHeader header = read_header(*c.png);
        EXPECT_EQ(header.width, c.edge) << c.name;
        EXPECT_EQ(header.height, c.edge) << c.name;
        EXPECT_EQ(header.bit_depth, 8) << c.name;
        EXPECT_EQ(header.colour_type, RGBA) << c.name;
    }
}

}  // namespace
}  // namespace pelu::sample
