// The host's frame stepping keeps the page's rules: which frame shows when, and when they start again.
#include "shell/sprite/playback.hpp"

#include <gtest/gtest.h>

namespace pelu {
namespace {

using shell::sprite::Clock;
using shell::sprite::Milliseconds;
using shell::sprite::Playback;
using shell::sprite::Show;
using shell::sprite::Timing;

TEST(SpriteFrames, EachFrameHoldsASixteenthOfTheCycleAndAOneShotKeepsTheLast) {
  const Timing loop{3000, false};
  const Timing once{1000, true};
  struct Case {
    Timing timing;
    double at_ms;
    int frame;
  };
  for (const Case& c :
       {Case{loop, 0, 0}, Case{loop, 187.4, 0}, Case{loop, 187.5, 1}, Case{loop, 700, 3}, Case{loop, 750, 4},
        Case{loop, 2999, 15}, Case{loop, 3000, 0}, Case{loop, 3190, 1}, Case{once, 62.5, 1}, Case{once, 999, 15},
        Case{once, 1000, 15}, Case{once, 5000, 15}, Case{{0, false}, 100, 0}})
    EXPECT_EQ(shell::sprite::frame_at(Milliseconds(c.at_ms), c.timing), c.frame)
        << c.timing.cycle_ms << (c.timing.once ? " once" : " loop") << " at " << c.at_ms;
}

TEST(SpriteFrames, TheNextChangeIsTheNextBoundaryUntilAOneShotHasEnded) {
  auto next = [](double at, Timing timing) { return shell::sprite::next_frame_change(Milliseconds(at), timing); };
  EXPECT_EQ(next(0, {3000, false}), Milliseconds(187.5));
  EXPECT_EQ(next(2999, {3000, false}), Milliseconds(3000));
  EXPECT_EQ(next(3001, {3000, false}), Milliseconds(3187.5));
  EXPECT_EQ(next(900, {1000, true}), Milliseconds(937.5));
  EXPECT_EQ(next(940, {1000, true}), std::nullopt) << "frame 16 stays";
}

Show show(const char* key, double cycle_ms) {
  return Show{key, std::string("pelu://app/sheets/1/") + key, {cycle_ms, false}};
}

TEST(SpritePlayback, ANewKeyStartsAtFrameOneWhenPaintedAndTheSameKeyKeepsItsPhase) {
  const Clock::time_point t0{};
  auto at = [&](double ms) { return t0 + std::chrono::duration_cast<Clock::duration>(Milliseconds(ms)); };
  Playback playback;
  playback.show(show("idle", 1600));  // 100 ms a frame
  EXPECT_EQ(playback.next_change(at(0)), std::nullopt) << "no clock before the first paint";
  EXPECT_EQ(playback.paint(at(50)), 0);
  EXPECT_EQ(playback.frame(at(260)), 2);
  EXPECT_EQ(playback.next_change(at(260)), at(350));

  // A new pack under the same key: another sheet and cycle, the same time since the start.
  playback.show(show("idle", 800));
  EXPECT_EQ(playback.paint(at(260)), 4);

  // A new key waits for its first paint, then counts from there.
  playback.show(show("dragging", 1600));
  EXPECT_EQ(playback.frame(at(400)), 0);
  EXPECT_EQ(playback.paint(at(900)), 0);
  EXPECT_EQ(playback.frame(at(1000)), 1);
}

TEST(SpritePlayback, PausedThePhaseStandsStill) {
  const Clock::time_point t0{};
  auto at = [&](double ms) { return t0 + std::chrono::duration_cast<Clock::duration>(Milliseconds(ms)); };
  Playback playback;
  playback.show(show("idle", 1600));
  playback.paint(at(0));
  playback.pause(at(250));
  EXPECT_EQ(playback.frame(at(60000)), 2);
  EXPECT_EQ(playback.next_change(at(60000)), std::nullopt);
  playback.resume(at(60000));
  EXPECT_EQ(playback.frame(at(60049)), 2);
  EXPECT_EQ(playback.frame(at(60050)), 3);
  // A new key shown while hidden starts at frame 1 once it is shown and painted.
  playback.pause(at(61000));
  playback.show(show("sleeping", 1600));
  playback.resume(at(70000));
  EXPECT_EQ(playback.paint(at(70000)), 0);
  EXPECT_EQ(playback.frame(at(70100)), 1);
}

}  // namespace
}  // namespace pelu
