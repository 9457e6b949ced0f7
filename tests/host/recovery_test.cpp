#include "app/recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelu::app {
namespace {

using std::chrono::milliseconds;

// One run of the page: the pack it asked for (if any), whether that load was answered, and how it ended.
struct PageRun {
  const char* pack = nullptr;
  bool loaded = true;
  shell::PageEnd end{};
};

constexpr shell::PageEnd QUICK_CRASH{false, milliseconds(4000)};
constexpr shell::PageEnd QUICK_MEMORY{true, milliseconds(6000)};
constexpr shell::PageEnd LATE_CRASH{false, milliseconds(3'600'000)};
constexpr const char* PATH = "/home/u/packs/bomb.pelupack.zip";

struct Outcome {
  std::vector<bool> reloads;
  std::optional<std::string> notice;  // what the page is told after the last end
  bool gave_up = false;
};

Outcome play(const std::vector<PageRun>& runs) {
  Recovery recovery;
  Outcome outcome;
  for (const PageRun& run : runs) {
    if (run.pack) {
      recovery.pack_requested(run.pack);
      if (run.loaded) recovery.pack_loaded(run.pack, "炸彈 Bomb");
    }
    outcome.reloads.push_back(recovery.page_ended(run.end));
  }
  outcome.notice = recovery.notice();
  outcome.gave_up = recovery.gave_up();
  return outcome;
}

TEST(Recovery, ReloadsThenSkipsTheStoredPackThenGivesUp) {
  const std::string memory_notice = skipped_pack_text("炸彈 Bomb", PATH, true);
  struct Case {
    const char* name;
    std::vector<PageRun> runs;
    Outcome expected;
  };
  const Case cases[] = {
      {"one end: load again", {{PATH, true, QUICK_CRASH}}, {{true}, std::nullopt, false}},
      {"a quick second end while a pack loads: without it",
       {{PATH, true, QUICK_MEMORY}, {PATH, true, QUICK_MEMORY}},
       {{true, true}, memory_notice, false}},
      {"the pack was never answered: named by its file",
       {{PATH, false, QUICK_CRASH}, {PATH, false, QUICK_CRASH}},
       {{true, true}, skipped_pack_text("bomb.pelupack.zip", PATH, false), false}},
      {"quick again without the pack: give up",
       {{PATH, true, QUICK_MEMORY}, {PATH, true, QUICK_MEMORY}, {nullptr, true, QUICK_CRASH}},
       {{true, true, false}, memory_notice, true}},
      {"a quick second end with no pack: nothing to leave out, give up",
       {{nullptr, true, QUICK_CRASH}, {nullptr, true, QUICK_CRASH}},
       {{true, false}, std::nullopt, true}},
      {"ends long apart are each a first",
       {{PATH, true, LATE_CRASH}, {PATH, true, LATE_CRASH}, {PATH, true, LATE_CRASH}},
       {{true, true, true}, std::nullopt, false}},
      {"a late end after starting without the pack starts as usual again",
       {{PATH, true, QUICK_MEMORY}, {PATH, true, QUICK_MEMORY}, {nullptr, true, LATE_CRASH}},
       {{true, true, true}, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = play(c.runs);
    EXPECT_EQ(outcome.reloads, c.expected.reloads) << c.name;
    EXPECT_EQ(outcome.notice, c.expected.notice) << c.name;
    EXPECT_EQ(outcome.gave_up, c.expected.gave_up) << c.name;
  }
}

TEST(Recovery, NoticesNameThePackAndItsFile) {
  EXPECT_EQ(skipped_pack_text("小綠", "/p/a.zip", true),
            "角色包「小綠」用掉的記憶體超過上限，畫面兩度停止，這次啟動先不載入它。檔案：/p/a.zip");
  EXPECT_EQ(skipped_pack_text("小綠", "/p/a.zip", false),
            "角色包「小綠」載入後畫面兩度意外停止，這次啟動先不載入它。檔案：/p/a.zip");
}

}  // namespace
}  // namespace pelu::app
