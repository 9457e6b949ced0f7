/*
 * Builds ZIP archives in memory, bends the bytes of some, and compares the answers of the entry
 * readers and the sheet encoder with exact values or exact messages. An archive goes from entry
 * list to byte string, then through any patch, and only then to open_archive_bytes, since a patch
 * edits the raw bytes. The readers borrow the opened handle through get(), so the archive object
 * has to stay alive during a read. Failures travel as the error side of std::expected, which lets
 * one equality check cover success and refusal alike.
 */
#include "pack/entry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "pack/archive.hpp"
#include "pack/format.hpp"
#include "pack/sheet.hpp"
#include "zip_builder.hpp"

namespace pelu::pack {
namespace {

using testing::as_bytes;
using testing::png_sheet;
using testing::zip_archive;
using testing::ZipEntry;

// Small enough that strings of 1000 and 1001 bytes sit on either side of it. read_pack_entry takes
// its limit as an argument; the optional reader below is called without one.
constexpr std::uint64_t LIMIT = 1000;

// One row of the table: entries become an archive, patch edits it, and lookup is the exact name
// asked for, which may differ from the stored one.
struct EntryCase {
  const char* name;
  std::vector<ZipEntry> entries;
  std::function<void(std::string&)> patch;  // byte edits libzip will not make
  std::string lookup;
  std::expected<std::string, std::string> expected;
};

// Value and error are both strings, so a plain string in a row would count as success; this marks
// the message as the error side.
std::expected<std::string, std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

TEST(ReadPackEntry, AnswersTheBytesOrTheEntrysMessage) {
  const std::string exact(LIMIT, 'x');
  const std::string over(LIMIT + 1, 'x');
  const std::string big(2 * 1024 * 1024, 'x');
  // Rows that need no edit still get a callable, because the loop calls patch unconditionally and
  // an empty std::function would throw.
  const auto none = [](std::string&) {};
  const std::vector<EntryCase> cases = {
      {"stored at the limit", {{"a.bin", exact, false}}, none, "a.bin", exact},
      {"deflated at the limit", {{"a.bin", exact}}, none, "a.bin", exact},
      {"empty entry", {{"a.bin", ""}}, none, "a.bin", ""},
      {"stored one past the limit", {{"a.bin", over, false}}, none, "a.bin", fail("檔案超過允許大小：a.bin")},
      {"deflated one past the limit", {{"a.bin", over}}, none, "a.bin", fail("檔案超過允許大小：a.bin")},
      {"missing", {{"b.bin", "b"}}, none, "a.bin", fail("角色包缺少必要檔案：a.bin")},
      {"other case",
       {{"Sprites/Idle.png", "x"}},
       none,
       "sprites/idle.png",
       fail("角色包缺少必要檔案：sprites/idle.png")},
      {"backslash",
       {{"sprites\\idle.png", "x"}},
       none,
       "sprites/idle.png",
       fail("角色包缺少必要檔案：sprites/idle.png")},
      {"leading slash",
       {{"/sprites/idle.png", "x"}},
       none,
       "sprites/idle.png",
       fail("角色包缺少必要檔案：sprites/idle.png")},
      {"directory entry of that name only", {{"a.bin/", ""}}, none, "a.bin", fail("角色包缺少必要檔案：a.bin")},
      {"encrypted",
       {{"a.bin", "secret"}},
       [](std::string& a) { testing::set_encrypted_flag(a, "a.bin"); },
       "a.bin",
       fail("角色包缺少必要檔案：a.bin")},
      {"unsupported method",
       {{"a.bin", "data"}},
       [](std::string& a) { testing::set_method(a, "a.bin", 6); },
       "a.bin",
       fail("角色包缺少必要檔案：a.bin")},
      // libzip inflates bzip2, but a pack's entries are stored or deflated only.
      {"bzip2", {{"a.bin", "data", true, true}}, none, "a.bin", fail("角色包缺少必要檔案：a.bin")},
      {"crc mismatch",
       {{"a.bin", "data"}},
       [](std::string& a) { testing::set_crc(a, "a.bin", 0x12345678); },
       "a.bin",
       fail("讀取 a.bin 失敗：CRC error")},
      {"declared over the limit, content small",
       {{"a.bin", "data"}},
       [](std::string& a) { testing::set_declared_size(a, "a.bin", LIMIT + 1); },
       "a.bin",
       fail("檔案超過允許大小：a.bin")},
      {"declares less than it inflates to, past the limit",
       {{"a.bin", over}},
       [](std::string& a) { testing::set_declared_size(a, "a.bin", 10); },
       "a.bin",
       fail("檔案超過允許大小：a.bin")},
      // Reading to the end would meet the bad CRC; stopping one byte past the limit never does.
      {"lying entry is not inflated past the limit",
       {{"a.bin", big}},
       [](std::string& a) {
         // Declaring 10 bytes stays under LIMIT, so the refusal has to come from counting the
         // bytes actually inflated, not from the declared size.
         testing::set_declared_size(a, "a.bin", 10);
         testing::set_crc(a, "a.bin", 0x12345678);
       },
       "a.bin",
       fail("檔案超過允許大小：a.bin")},
  };
  for (const auto& c : cases) {
    // Held in a variable declared before archive, so the bytes outlive the handle opened on them.
    std::string bytes = zip_archive(c.entries);
    c.patch(bytes);
    auto archive = open_archive_bytes(as_bytes(bytes));
    // Even the patched archives must open: their faults are expected from the read, not from here.
    // A failure ends the whole test, since archive would hold no handle to read from.
    ASSERT_TRUE(archive) << c.name << ": " << archive.error();
    EXPECT_EQ(read_pack_entry(archive->get(), c.lookup, LIMIT), c.expected) << c.name;
  }
}

TEST(ReadPackEntry, EntryThatHoldsMoreThanItDeclaresIsReadWholeWithinTheLimit) {
  const std::string content(LIMIT, 'x');
  // The content is 1000 bytes, so all three sizes are too small, 999 by a single byte. A reader
  // that trusted the declared size would answer a shortened string or nothing.
  for (std::uint32_t declared : {0u, 10u, 999u}) {
    std::string bytes = zip_archive({{"a.bin", content}});
    testing::set_declared_size(bytes, "a.bin", declared);
    auto archive = open_archive_bytes(as_bytes(bytes));
    ASSERT_TRUE(archive);
    EXPECT_EQ(read_pack_entry(archive->get(), "a.bin", LIMIT), content) << "declared " << declared;
  }
}

TEST(ReadOptionalPackEntry, AbsentIsNoFailureButAPresentEntryObeysTheSheetLimit) {
  // The third argument of png_sheet is the total size in bytes, so these two differ by one byte
  // across the limit while their headers agree.
  const std::string at_limit = png_sheet(1024, 1024, SHEET_MAX_BYTES);
  const std::string over_limit = png_sheet(1024, 1024, SHEET_MAX_BYTES + 1);
  // The capital S leaves sprites/sleeping.png absent, as names match by exact case.
  const std::string bytes = zip_archive({
      {"sprites/walking.png", at_limit},
      {"sprites/dragging.png", over_limit},
      {"sprites/Sleeping.png", "x"},
  });
  auto archive = open_archive_bytes(as_bytes(bytes));
  ASSERT_TRUE(archive);
  using Result = std::expected<std::optional<std::string>, std::string>;
  // Success holding no value, which a caller can tell apart from the error given for the oversized
  // dragging sheet.
  EXPECT_EQ(read_optional_pack_entry(archive->get(), "sprites/sleeping.png"), Result(std::nullopt));
  EXPECT_EQ(read_optional_pack_entry(archive->get(), "sprites/walking.png"), Result(at_limit));
  EXPECT_EQ(read_optional_pack_entry(archive->get(), "sprites/dragging.png"),
            Result(std::unexpected("檔案超過允許大小：sprites/dragging.png")));
}

TEST(EncodeSheet, AcceptsOnlyA1024SquarePngHeader) {
  struct Case {
    const char* name;
    std::string bytes;
    std::expected<std::string, std::string> expected;
  };
  const char* entry = "sprites/idle.png";
  std::string jpeg = png_sheet();
  // Only the first four bytes change. The size fields still say 1024 by 1024, so the signature
  // alone must cause the refusal.
  jpeg.replace(0, 4, "\xFF\xD8\xFF\xE0");
  // Base64 turns 3 bytes into 4 characters: 24 bytes give 32 with no padding, and 26 bytes give
  // 36, the last group being two bytes written as three characters and one equals sign.
  const Case cases[] = {
      {"bare 24-byte header", png_sheet(), "iVBORw0KGgoAAAANSUhEUgAABAAAAAQA"},
      {"header and body", png_sheet(1024, 1024, 26), "iVBORw0KGgoAAAANSUhEUgAABAAAAAQAAAA="},
      {"23 bytes", png_sheet(1024, 1024, 23), fail("sprites/idle.png 不是有效的 PNG 圖片")},
      {"empty", "", fail("sprites/idle.png 不是有效的 PNG 圖片")},
      {"jpeg", jpeg, fail("sprites/idle.png 不是有效的 PNG 圖片")},
      {"512 by 256", png_sheet(512, 256), fail("sprites/idle.png 尺寸須為 1024 × 1024，收到 512 × 256")},
      {"2048 square", png_sheet(2048, 2048), fail("sprites/idle.png 尺寸須為 1024 × 1024，收到 2048 × 2048")},
      {"1024 by 768", png_sheet(1024, 768), fail("sprites/idle.png 尺寸須為 1024 × 1024，收到 1024 × 768")},
      {"largest width", png_sheet(4294967295u, 1024),
       fail("sprites/idle.png 尺寸須為 1024 × 1024，收到 4294967295 × 1024")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_sheet(c.bytes, entry, SheetForm::base64), c.expected) << c.name;
    // Kept as bytes, a sheet passes or fails the same checks.
    const auto kept = encode_sheet(c.bytes, entry, SheetForm::png);
    // On success the two forms differ, Base64 text against the untouched bytes, so the row's own
    // input is the expected value. On failure both forms must give the same message.
    if (c.expected)
      EXPECT_EQ(kept, c.bytes) << c.name;
    else
      EXPECT_EQ(kept, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace pelu::pack
