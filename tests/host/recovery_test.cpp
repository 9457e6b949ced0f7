/*
 * Checks how Recovery decides what happens after the page's web process ends: load again, load
 * without the pack that seems to blame, or give up. A pack's request returns a value for the
 * current page that its answer must bring back, and the end of the page is reported after that.
 * Time comes from a clock the tests move by hand, so the decoding window can be crossed exactly
 * and without waiting. Most cases run through play, which turns a list of page runs into the
 * decisions taken.
 */
#include "app/recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelu::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// A clock the test moves by hand.
struct TestClock {
  steady_clock::time_point now{};
  Recovery::Clock clock() {
    // The function keeps a pointer to this object, so the clock must stay in place for as long as
    // the Recovery that uses it.
    return [this] { return now; };
  }
};

// With none, the load was still unanswered when the page ended; failed is an answer without a
// display name.
enum class Answer { loaded, failed, none };

// One run of the page: the pack it asked for (if any) and its answer, then how long after that answer
// the page's web process ended, and how.
struct PageRun {
  const char* pack = nullptr;
  Answer answer = Answer::loaded;
  // Moves the test's clock, while the duration inside end is handed to Recovery as it is. The two
  // are independent, so an end can be quick by its own figure and still fall after the decoding
  // window.
  seconds end_after_answer{1};
  shell::PageEnd end{};
};

// The flag tells an end by the memory watch from any other, and selects the notice's wording. The
// duration decides whether ends count as quick repeats.
constexpr shell::PageEnd QUICK_CRASH{false, milliseconds(4000)};
constexpr shell::PageEnd QUICK_MEMORY{true, milliseconds(6000)};
constexpr shell::PageEnd LATE_CRASH{false, milliseconds(3'600'000)};
constexpr const char* PATH = "/home/u/packs/bomb.pelupack.zip";
// Well past the decoding of its sheets.
constexpr seconds LATER = DECODE_WINDOW + seconds(5);

// An expected value may leave out gave_up, which then means false.
struct Outcome {
  std::vector<bool> reloads;
  std::optional<std::string> notice;  // what the page is told after the last end
  bool gave_up = false;
};

// Plays the runs in order on a single Recovery, so that each decision builds on the ends before
// it. The notice and the giving up are read once, after the last run.
Outcome play(const std::vector<PageRun>& runs) {
  TestClock time;
  Recovery recovery(time.clock());
  Outcome outcome;
  for (const PageRun& run : runs) {
    // A run without a pack stands for a page started without one, so there is nothing to request
    // or answer.
    if (run.pack) {
      const auto page = recovery.pack_requested("pet", run.pack);
      if (run.answer != Answer::none)
        recovery.pack_answered(
            page, "pet", run.pack,
            run.answer == Answer::loaded ? std::optional<std::string_view>("炸彈 Bomb") : std::nullopt);
    }
    time.now += run.end_after_answer;
    // Records whether the page is to be loaded again; the order of these values is what the cases
    // compare.
    outcome.reloads.push_back(recovery.page_ended(run.end));
    time.now += seconds(1);
  }
  outcome.notice = recovery.notice("pet");
  outcome.gave_up = recovery.gave_up();
  return outcome;
}

TEST(Recovery, BlamesThePackOnlyForEndsWhileItArrivesOrForItsMemory) {
  const std::string crash_notice = skipped_pack_text("炸彈 Bomb", PATH, false);
  const std::string memory_notice = skipped_pack_text("炸彈 Bomb", PATH, true);
  // Ends one second after the answer, with the sheets still being decoded, so the pack can be
  // blamed.
  const PageRun decoding_crash{PATH, Answer::loaded, seconds(1), QUICK_CRASH};
  const PageRun later_crash{PATH, Answer::loaded, LATER, QUICK_CRASH};
  // Past the decoding window like the crash above, yet the pack is blamed all the same, because
  // the memory watch ended the page.
  const PageRun later_memory{PATH, Answer::loaded, LATER, QUICK_MEMORY};
  struct Case {
    const char* name;
    std::vector<PageRun> runs;
    Outcome expected;
  };
  // Blame takes two quick ends in a row that both point at the pack. For two late crashes the
  // reloads are true and true without a notice, and a fourth quick end gives false. A late end
  // starts the count afresh and also withdraws a notice already given.
  const Case cases[] = {
      {"one end: load again", {decoding_crash}, {{true}, std::nullopt, false}},
      {"two ends while its sheets were decoded: without it",
       {decoding_crash, decoding_crash},
       {{true, true}, crash_notice}},
      {"two ends by the memory watch, long after the load: without it",
       {later_memory, later_memory},
       {{true, true}, memory_notice}},
      {"the load never answered: named by its file",
       {{PATH, Answer::none, seconds(1), QUICK_CRASH}, {PATH, Answer::none, seconds(1), QUICK_CRASH}},
       {{true, true}, skipped_pack_text("bomb.pelupack.zip", PATH, false)}},
      {"two quick ends long after the load (kills, say): loaded again without the notice",
       {later_crash, later_crash},
       {{true, true}, std::nullopt}},
      {"blamed once only: no notice", {decoding_crash, later_crash}, {{true, true}, std::nullopt}},
      {"blamed after an end that was not: once only, no notice",
       {later_crash, decoding_crash},
       {{true, true}, std::nullopt}},
      {"a failed load decodes nothing: no notice",
       {{PATH, Answer::failed, seconds(1), QUICK_CRASH}, {PATH, Answer::failed, seconds(1), QUICK_CRASH}},
       {{true, true}, std::nullopt}},
      {"quick ends without the notice: two more loads, then give up",
       {later_crash, later_crash, later_crash, later_crash},
       {{true, true, true, false}, std::nullopt, true}},
      {"quick again without the pack: give up",
       {later_memory, later_memory, {nullptr, Answer::none, seconds(1), QUICK_CRASH}},
       {{true, true, false}, memory_notice, true}},
      {"a quick second end with no pack: nothing to leave out, give up",
       {{nullptr, Answer::none, seconds(1), QUICK_CRASH}, {nullptr, Answer::none, seconds(1), QUICK_CRASH}},
       {{true, false}, std::nullopt, true}},
      {"ends long apart are each a first",
       {{PATH, Answer::loaded, seconds(1), LATE_CRASH},
        {PATH, Answer::loaded, seconds(1), LATE_CRASH},
        {PATH, Answer::loaded, seconds(1), LATE_CRASH},
        {PATH, Answer::loaded, seconds(1), LATE_CRASH}},
       {{true, true, true, true}, std::nullopt}},
      {"a late end after starting without the pack starts as usual again",
       {later_memory, later_memory, {nullptr, Answer::none, seconds(1), LATE_CRASH}},
       {{true, true, true}, std::nullopt}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = play(c.runs);
    EXPECT_EQ(outcome.reloads, c.expected.reloads) << c.name;
    EXPECT_EQ(outcome.notice, c.expected.notice) << c.name;
    EXPECT_EQ(outcome.gave_up, c.expected.gave_up) << c.name;
  }
}

TEST(Recovery, TakesInAPackFromItsRequestUntilItsSheetsAreDecoded) {
  TestClock time;
  Recovery recovery(time.clock());
  EXPECT_FALSE(recovery.taking_in_pack());
  const auto page = recovery.pack_requested("pet", PATH);
  EXPECT_TRUE(recovery.taking_in_pack());
  // Before the answer there is no time limit: however long the load takes, the pack is still
  // arriving.
  time.now += seconds(3);  // a big pack
  EXPECT_TRUE(recovery.taking_in_pack());
  recovery.pack_answered(page, "pet", PATH, "炸彈 Bomb");
  // One millisecond short of the window still counts, and the next step lands exactly on its end,
  // which no longer does.
  time.now += DECODE_WINDOW - milliseconds(1);
  EXPECT_TRUE(recovery.taking_in_pack());
  time.now += milliseconds(1);
  EXPECT_FALSE(recovery.taking_in_pack());

  // A failed load has no sheets to decode.
  recovery.pack_answered(recovery.pack_requested("pet", PATH), "pet", PATH, std::nullopt);
  EXPECT_FALSE(recovery.taking_in_pack());

  // The answer to a page that has ended comes to the next page as nobody's.
  const auto ended = recovery.pack_requested("pet", PATH);
  // The end of the page also ends the taking in, although the request was never answered.
  EXPECT_TRUE(recovery.page_ended(QUICK_CRASH));
  EXPECT_FALSE(recovery.taking_in_pack());
  // Carries the value of the page that ended, so it must not open a decoding window for the new
  // one.
  recovery.pack_answered(ended, "pet", PATH, "炸彈 Bomb");
  EXPECT_FALSE(recovery.taking_in_pack());
}

// The pets' pages share one web process and end together: the pet that asked for the blamed pack
// last is told, the others start as usual; every pet's load counts as taking a pack in.
TEST(Recovery, OnlyThePetWhosePackWasArrivingStartsWithoutIt) {
  TestClock time;
  Recovery recovery(time.clock());
  // Two identical rounds, since a single end blames nobody.
  for (int run = 0; run < 2; ++run) {
    const auto calm = recovery.pack_requested("pet", "/p/calm.zip");
    recovery.pack_answered(calm, "pet", "/p/calm.zip", "安靜");
    // Lets the first pet's pack finish decoding, so that just the pack of pet-3 is still arriving
    // at the crash.
    time.now += DECODE_WINDOW;
    const auto bomb = recovery.pack_requested("pet-3", PATH);
    // Another pet's answer for a path it never asked for names nothing.
    recovery.pack_answered(bomb, "pet-2", PATH, "別的");
    recovery.pack_answered(bomb, "pet-3", PATH, "炸彈 Bomb");
    time.now += seconds(1);
    EXPECT_TRUE(recovery.page_ended(QUICK_CRASH));
  }
  EXPECT_EQ(recovery.notice("pet"), std::nullopt);
  EXPECT_EQ(recovery.notice("pet-2"), std::nullopt);
  // The name comes from the answer given to pet-3 itself, not from the one pet-2 received for the
  // same path.
  EXPECT_EQ(recovery.notice("pet-3"), skipped_pack_text("炸彈 Bomb", PATH, false));
}

TEST(Recovery, NoticesNameThePackAndItsFile) {
  // The flag is the sole difference between the two calls: true gives the wording about memory
  // over the limit, false the one about an unexpected stop.
  EXPECT_EQ(skipped_pack_text("小綠", "/p/a.zip", true),
            "角色包「小綠」用掉的記憶體超過上限，畫面兩度停止，這次啟動先不載入它。檔案：/p/a.zip");
  EXPECT_EQ(skipped_pack_text("小綠", "/p/a.zip", false),
            "角色包「小綠」載入後畫面兩度意外停止，這次啟動先不載入它。檔案：/p/a.zip");
}

}  // namespace
}  // namespace pelu::app
