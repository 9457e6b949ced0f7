// Where and how large the page may make its own window, in logical pixels. Every value the page
// sends is clamped here, as a double, before it becomes an integer: X keeps 16 bits of a size and
// position, and a window larger than any monitor only costs the web process memory.
#pragma once

#include <span>

namespace pelu::shell {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Extent {
  int width = 0;
  int height = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Of a window's width and height, at least this much (or all of it, when smaller) stays on a monitor.
inline constexpr int MIN_VISIBLE_EXTENT = 48;

// The page's logical pixels as whole ones: a half goes up, as the page rounds its own positions.
double whole_pixels(double logical);

// Each side whole, at least 1 and at most that side of the largest monitor; `width` and `height`
// must be finite and round to at least 1.
Extent clamp_window_size(double width, double height, std::span<const Rect> monitors);

// The corner moved as little as needed for the window to keep MIN_VISIBLE_EXTENT on the monitor
// nearest to where it was asked to go; `x` and `y` must be finite.
Point clamp_window_position(double x, double y, Extent size, std::span<const Rect> monitors);

}  // namespace pelu::shell
