// What --deep finds in a sheet, over small sheets drawn for each fault.
#include "findings.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "test_sheet.hpp"

namespace pelu::check {
namespace {

using testing::encode;
using testing::Encoding;
using testing::steady_sheet;
using testing::TestSheet;

// An empty `message` means that the text is not compared. Jumps are plain arrays because Jump has
// no operator== to compare with.
struct Expected {
  FindingKind kind;
  std::string message;
  std::vector<int> frames = {};
  std::vector<std::array<int, 3>> jumps = {};  // from, to, pixels
};

// A good header, then half of the image data and no IEND.
std::string cut_short() {
  const std::string png = encode(steady_sheet());
  return png.substr(0, png.size() / 2);
}

// A good header, then image data overwritten in its middle.
std::string scribbled_body() {
  // The length stays the same, so the decoder fails on the content, with a stream error, and not
  // by running out of bytes as with the sheet cut short.
  std::string png = encode(steady_sheet());
  png.replace(png.size() / 2, 16, 16, '\x55');
  return png;
}

// The square sways left and right by up to 40 px: fast, but smooth.
TestSheet swaying_sheet() {
  TestSheet sheet;
  for (int frame = 1; frame <= 16; ++frame) {
    // The first positions are 96, 111, 124, 133 and 136, so the steps shrink as 15, 13, 9, 3. The
    // step of 13 is longer than the 8 px limit but only 1 px off the average of 15 and 9, so it is
    // no jolt.
    sheet.square(frame, 96 + int(std::lround(40 * std::sin(2 * M_PI * (frame - 1) / 16))), 96);
  }
  return sheet;
}

// 6 px further right in each frame, then back to the start: the loop's seam jumps 90 px.
TestSheet drifting_sheet() {
  TestSheet sheet;
  // Frame 16 stands at 140, so the way back to 50 is 90 px against neighbouring steps of 6. The
  // last step before the seam is also far off its pace, but at 6 px it is too short to be
  // reported.
  for (int frame = 1; frame <= 16; ++frame) sheet.square(frame, 50 + 6 * (frame - 1), 96);
  return sheet;
}

// Every frame holds the square at 96,96 except the given one, which makes exactly two steps stand
// out: into that frame and out of it.
TestSheet steady_but(int frame, int x, int y) {
  TestSheet sheet;
  for (int f = 1; f <= 16; ++f) sheet.square(f, f == frame ? x : 96, f == frame ? y : 96);
  return sheet;
}

TEST(SheetFindings, NameWhatThePlayerWouldShowWrong) {
  // Inspected as a looping sheet, it must still give one finding only, since empty frames switch
  // the jitter test off.
  TestSheet one_empty;
  for (int frame = 1; frame <= 16; ++frame)
    if (frame != 3 && frame != 12) one_empty.square(frame, 96, 96);
  // Frame 5 reaches the top, frame 9 the bottom right corner; one-shot, since that much motion jumps.
  TestSheet cut;
  // Frame 9 touches two sides at once, which checks that they are joined within one pair of
  // brackets and in the order of the side table: bottom, then right.
  for (int frame = 1; frame <= 16; ++frame)
    cut.square(frame, frame == 9 ? 192 : 96, frame == 5 ? 0 : frame == 9 ? 192 : 96);

  struct Case {
    const char* name;
    std::string png;
    bool loops;
    std::vector<Expected> expected;
  };
  // Each sheet carries one fault and must give exactly that finding, or none. The 16-bit row
  // leaves its text empty, as the saving depends on compression; the next test covers it. Surplus
  // image data of 70,000 bytes counts as 70,012, because a chunk adds 12 bytes of length, type and
  // CRC, while bytes after IEND have no such frame. The small text chunk stays under the limit of
  // 65,536.
  const Case cases[] = {
      {"a clean sheet", encode(steady_sheet()), true, {}},
      {"fast smooth motion is no jitter", encode(swaying_sheet()), true, {}},
      {"empty cells", encode(one_empty), true, {{FindingKind::empty_frame, "第 3、12 格完全透明", {3, 12}}}},
      {"frames cut off at their cell's edge",
       encode(cut),
       false,
       {{FindingKind::cut_off, "第 5 格（上）、第 9 格（下、右）的圖案碰到格子邊緣，播放時可能被切掉", {5, 9}}}},
      {"one frame drawn out of place",
       encode(steady_but(7, 116, 96)),
       true,
       {{FindingKind::jitter,
         "角色在相鄰畫格之間突然跳動（第 6→7 格 20 像素、第 7→8 格 20 像素），看起來會抖動",
         {},
         {{6, 7, 20}, {7, 8, 20}}}}},
      {"a one-shot sheet may move as it likes", encode(steady_but(7, 116, 96)), false, {}},
      {"a loop whose end does not meet its start",
       encode(drifting_sheet()),
       true,
       {{FindingKind::jitter, "角色在相鄰畫格之間突然跳動（第 16→1 格 90 像素），看起來會抖動", {}, {{16, 1, 90}}}}},
      {"a body cut short", cut_short(), true, {{FindingKind::undecodable, "圖片無法解碼：end of stream"}}},
      {"a scribbled body", scribbled_body(), true, {{FindingKind::undecodable, "圖片無法解碼：IDAT stream error"}}},
      {"an animated PNG, which plays by itself",
       encode(steady_sheet(), {.animated = true}),
       true,
       {{FindingKind::animated, "是動畫 PNG（有 acTL 區塊），播放器無法顯示"}}},
      {"16-bit depth", encode(steady_sheet(), {.bit_depth = 16}), true, {{FindingKind::sixteen_bit, ""}}},
      {"a huge text chunk",
       encode(steady_sheet(), {.text_bytes = 100'000}),
       true,
       {{FindingKind::unseen_bytes,
         "有 100020 位元組不影響畫面（附屬區塊、多餘的圖片資料或 IEND 之後的資料），可以刪去"}}},
      {"a small text chunk is not worth a word", encode(steady_sheet(), {.text_bytes = 1'000}), true, {}},
      {"image data after its compressed stream",
       encode(steady_sheet(), {.surplus_bytes = 70'000}),
       true,
       {{FindingKind::unseen_bytes,
         "有 70012 位元組不影響畫面（附屬區塊、多餘的圖片資料或 IEND 之後的資料），可以刪去"}}},
      {"bytes after IEND",
       encode(steady_sheet(), {.trailing_bytes = 70'000}),
       true,
       {{FindingKind::unseen_bytes,
         "有 70000 位元組不影響畫面（附屬區塊、多餘的圖片資料或 IEND 之後的資料），可以刪去"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto findings = inspect_sheet(c.png, "sprites/idle.png", c.loops);
    // Not an ASSERT, so the remaining rows still run. The `continue` after it keeps the loop below
    // from indexing past the shorter list.
    EXPECT_EQ(findings.size(), c.expected.size());
    if (findings.size() != c.expected.size()) continue;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& got = findings[i];
      const Expected& want = c.expected[i];
      EXPECT_EQ(got.sheet, "sprites/idle.png");
      EXPECT_EQ(got.kind, want.kind);
      // Derived from the kind expected, so each row also checks that only these two kinds count as
      // errors.
      EXPECT_EQ(got.is_error(), want.kind == FindingKind::undecodable || want.kind == FindingKind::animated);
      if (!want.message.empty()) {
        EXPECT_EQ(got.message, want.message);
      }
      // Compared for every kind, so a finding that carries frames where none belong fails as well.
      // The same holds for the jumps below.
      EXPECT_EQ(got.frames, want.frames);
      std::vector<std::array<int, 3>> jumps;
      for (const Jump& jump : got.jumps) jumps.push_back({jump.from, jump.to, jump.pixels});
      EXPECT_EQ(jumps, want.jumps);
    }
  }
}

// What a 16-bit sheet wastes is what it weighs over the same pixels stored at 8 bits.
TEST(SheetFindings, SixteenBitWasteIsTheDifferenceToEightBits) {
  // Both files hold the same picture and differ only in depth, so the 8-bit one can supply the
  // pixels for the expected weight.
  const std::string sixteen = encode(steady_sheet(), {.bit_depth = 16});
  const std::string eight = encode(steady_sheet());
  const auto findings = inspect_sheet(sixteen, "sprites/actions/wave.png", false);
  // Has to stop the test on failure, since findings[0] is read below.
  ASSERT_EQ(findings.size(), 1u);
  const auto image = decode_sheet(eight);
  ASSERT_TRUE(image);
  const auto rgba8 = rgba8_png_bytes(*image);
  ASSERT_TRUE(rgba8);
  EXPECT_GT(sixteen.size(), eight.size());
  // The whole file size stands in for the needed bytes, which is right only while `encode` adds no
  // unseen bytes by default; the code under test subtracts those first.
  EXPECT_EQ(findings[0].bytes, sixteen.size() - *rgba8);
  // The text must name the same number as the `bytes` field, whatever the compressor makes of it.
  EXPECT_EQ(findings[0].message, "使用 16 位元色深，改存 8 位元可省 " + std::to_string(findings[0].bytes) + " 位元組");
}

}  // namespace
}  // namespace pelu::check
