#include "shell/window_geometry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace pelu::shell {
namespace {

constexpr double HUGE_VALUE = std::numeric_limits<double>::max();

// One 1920 × 1080 monitor, a 1280 × 1024 one to its left and lower down.
const std::vector<Rect> MONITORS = {{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}};

TEST(WindowSize, WholePixelsUpToTheLargestMonitor) {
  struct Case {
    double width;
    double height;
    Extent expected;
  };
  const Case cases[] = {
      {224, 224, {224, 224}},
      {260.4, 649.5, {260, 650}},
      {0.5, 1, {1, 1}},
      {3000, 2000, {1920, 1080}},  // neither side of any monitor is larger
      {1500, 1050, {1500, 1050}},  // the widest and the tallest monitor may differ
      {2147483648.0, 1e10, {1920, 1080}},
      {HUGE_VALUE, HUGE_VALUE, {1920, 1080}},
  };
  for (const auto& c : cases) {
    const Extent size = clamp_window_size(c.width, c.height, MONITORS);
    EXPECT_EQ(size.width, c.expected.width) << c.width << " × " << c.height;
    EXPECT_EQ(size.height, c.expected.height) << c.width << " × " << c.height;
  }
  // Without monitors, X's own range.
  const Extent unbounded = clamp_window_size(1e10, 1e10, {});
  EXPECT_EQ(unbounded.width, 32767);
  EXPECT_EQ(unbounded.height, 32767);
}

TEST(WindowPosition, KeepsAPartOfTheWindowOnTheNearestMonitor) {
  const Extent panel{260, 650};
  struct Case {
    const char* name;
    double x;
    double y;
    Point expected;
  };
  const Case cases[] = {
      {"inside, rounded half up", 1652.5, 421.5, {1653, 422}},
      {"negative halves go up too", -2.5, 10, {-2, 10}},
      {"on the left monitor", -1000, 300, {-1000, 300}},
      {"partly off the right edge", 1800, 400, {1800, 400}},
      {"far right", 1e10, 400, {1920 - 48, 400}},
      {"far below the left monitor", -600, 1e10, {-600, 1224 - 48}},
      {"far above", 100, -1e10, {100, 48 - 650}},
      {"far left, nearest the left monitor", -1e10, 600, {-1280 + 48 - 260, 600}},
      {"above the gap between the monitors", -100, -5000, {-100, 48 - 650}},
      {"the largest double", HUGE_VALUE, -HUGE_VALUE, {1920 - 48, 48 - 650}},
  };
  for (const auto& c : cases) {
    const Point at = clamp_window_position(c.x, c.y, panel, MONITORS);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
  // A window smaller than the visible part stays wholly on the monitor.
  const Point tiny = clamp_window_position(5000, 5000, {20, 30}, MONITORS);
  EXPECT_EQ(tiny.x, 1920 - 20);
  EXPECT_EQ(tiny.y, 1080 - 30);
  // Without monitors, X's own range.
  const Point unbounded = clamp_window_position(1e10, -1e10, panel, {});
  EXPECT_EQ(unbounded.x, 32767);
  EXPECT_EQ(unbounded.y, -32768);
}

}  // namespace
}  // namespace pelu::shell
