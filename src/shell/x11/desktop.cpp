/*
 * Sets and counts the rectangles of a window's shape, and tells whether the active window is
 * full-screen on the pet's monitor. For the latter it reads the active window from the root, then
 * that window's state and place on the root, and maps both rectangles to a monitor index by their
 * centres. Nothing is kept between calls, and a step that finds nothing makes the answer false.
 */
#include "shell/x11/desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace pelu::shell::x11 {
namespace {

// A format-32 property as Xlib hands it over: `long` items, whatever the width of long.
struct LongProperty {
  // Allocated by Xlib and freed in the destructor; a copy would free it twice, hence the deleted
  // copies.
  unsigned char* data = nullptr;
  unsigned long count = 0;
  LongProperty() = default;
  LongProperty(const LongProperty&) = delete;
  LongProperty& operator=(const LongProperty&) = delete;
  ~LongProperty() {
    if (data) XFree(data);
  }
  // Has no bounds check: callers compare the index with `count` first.
  unsigned long at(unsigned long i) const { return reinterpret_cast<const unsigned long*>(data)[i]; }
};

bool read_longs(Display* display, WindowId window, const char* name, Atom type, LongProperty& property) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long after = 0;
  const Atom atom = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual_type, &actual_format, &property.count,
                         &after, &property.data) != Success)
    return false;
  // Success alone is not enough: the server also reports it for a property that is missing or of
  // another type, and `actual_type` then differs.
  return actual_type == type && actual_format == 32;
}

// Measured to the monitor's nearest pixel, its right and bottom edges being exclusive: for x 0 and
// width 1920, a point at 1919 gives 0 and one at 1920 gives 1.
long long distance_squared(const Rect& monitor, long long x, long long y) {
  const long long right = static_cast<long long>(monitor.x) + monitor.width;
  const long long bottom = static_cast<long long>(monitor.y) + monitor.height;
  const long long dx = x < monitor.x ? monitor.x - x : (x >= right ? x - right + 1 : 0);
  const long long dy = y < monitor.y ? monitor.y - y : (y >= bottom ? y - bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

void set_shape(Display* display, WindowId window, Shape kind, const std::optional<std::span<const Rect>>& rectangles) {
  const int which = kind == Shape::input ? ShapeInput : ShapeBounding;
  if (!rectangles) {
    XShapeCombineMask(display, window, which, 0, 0, None, ShapeSet);
  } else {
    // An empty list that is present differs from an absent one: it leaves the window with no area
    // of this kind. Coordinates are narrowed to 16 bits here, so they must already fit.
    std::vector<XRectangle> list;
    list.reserve(rectangles->size());
    for (const Rect& r : *rectangles)
      list.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                      static_cast<unsigned short>(r.height)});
    XShapeCombineRectangles(display, window, which, 0, 0, list.data(), static_cast<int>(list.size()), ShapeSet,
                            YXBanded);
  }
}

int shape_rectangles(Display* display, WindowId window, Shape kind) {
  int count = 0;
  int ordering = 0;
  XRectangle* rectangles =
      XShapeGetRectangles(display, window, kind == Shape::input ? ShapeInput : ShapeBounding, &count, &ordering);
  if (rectangles) XFree(rectangles);
  return count;
}

std::optional<WindowId> active_window(Display* display) {
  LongProperty property;
  if (!read_longs(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW, property) ||
      property.count == 0 || property.at(0) == None)
    return std::nullopt;
  return property.at(0);
}

bool is_full_screen(Display* display, WindowId window) {
  LongProperty property;
  if (!read_longs(display, window, "_NET_WM_STATE", XA_ATOM, property)) return false;
  const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long i = 0; i < property.count; ++i)
    if (property.at(i) == full_screen) return true;
  return false;
}

std::optional<Rect> root_geometry(Display* display, WindowId window) {
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  // These x and y are relative to the parent, which may be a window manager's frame, so the
  // translation below overwrites them with root coordinates.
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  ::Window child = 0;
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
}

int monitor_of(std::span<const Rect> monitors, const Rect& rect) {
  const long long x = static_cast<long long>(rect.x) + rect.width / 2;
  const long long y = static_cast<long long>(rect.y) + rect.height / 2;
  int best = -1;
  long long best_distance = LLONG_MAX;
  for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
    const long long distance = distance_squared(monitors[i], x, y);
    // Strictly less, so on a tie, such as mirrored monitors, the lowest index wins.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

bool full_screen_beside(Display* display, WindowId pet, const Rect& pet_rect, std::span<const Rect> monitors) {
  const auto active = active_window(display);
  if (!active || *active == pet || !is_full_screen(display, *active)) return false;
  const auto geometry = root_geometry(display, *active);
  if (!geometry) return false;
  const int monitor = monitor_of(monitors, *geometry);
  // Without monitors both lookups give -1, which would compare equal; hence the test for 0 or
  // more.
  return monitor >= 0 && monitor == monitor_of(monitors, pet_rect);
}

}  // namespace pelu::shell::x11
