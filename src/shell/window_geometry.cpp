#include "shell/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelu::shell {
namespace {

// X's coordinates are signed 16-bit; with no monitor known, a position stays in their range.
constexpr double COORDINATE_MIN = -32768;
constexpr double COORDINATE_MAX = 32767;
// X's sizes are 16-bit, and GTK's at most that; used when no monitor is known.
constexpr int EXTENT_MAX = 32767;

// How far the rectangle at (x, y) of `size` lies from `monitor`: 0 when they overlap.
double distance(double x, double y, Extent size, const Rect& monitor) {
  const double dx = std::max({0.0, monitor.x - (x + size.width), x - (monitor.x + monitor.width)});
  const double dy = std::max({0.0, monitor.y - (y + size.height), y - (monitor.y + monitor.height)});
  return std::hypot(dx, dy);
}

double clamp_axis(double at, int extent, int monitor_at, int monitor_extent) {
  const int visible = std::min(extent, MIN_VISIBLE_EXTENT);
  const double low = static_cast<double>(monitor_at) + visible - extent;
  const double high = static_cast<double>(monitor_at) + monitor_extent - visible;
  return std::clamp(at, low, std::max(low, high));
}

}  // namespace

double whole_pixels(double logical) { return std::floor(logical + 0.5); }

Extent clamp_window_size(double width, double height, std::span<const Rect> monitors) {
  Extent largest{monitors.empty() ? EXTENT_MAX : 1, monitors.empty() ? EXTENT_MAX : 1};
  for (const Rect& monitor : monitors) {
    largest.width = std::max(largest.width, monitor.width);
    largest.height = std::max(largest.height, monitor.height);
  }
  return {static_cast<int>(std::clamp(whole_pixels(width), 1.0, static_cast<double>(largest.width))),
          static_cast<int>(std::clamp(whole_pixels(height), 1.0, static_cast<double>(largest.height)))};
}

Point clamp_window_position(double x, double y, Extent size, std::span<const Rect> monitors) {
  x = std::clamp(whole_pixels(x), COORDINATE_MIN, COORDINATE_MAX);
  y = std::clamp(whole_pixels(y), COORDINATE_MIN, COORDINATE_MAX);
  const Rect* nearest = nullptr;
  double nearest_distance = std::numeric_limits<double>::infinity();
  for (const Rect& monitor : monitors) {
    const double d = distance(x, y, size, monitor);
    if (d < nearest_distance) {
      nearest = &monitor;
      nearest_distance = d;
    }
  }
  if (nearest) {
    x = clamp_axis(x, size.width, nearest->x, nearest->width);
    y = clamp_axis(y, size.height, nearest->y, nearest->height);
  }
  return {static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace pelu::shell
