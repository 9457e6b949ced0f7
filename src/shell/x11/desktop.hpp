// The X11 side of the pet's desktop: click-through input shapes and full-screen windows, in plain
// Xlib so that tests can drive it on a bare X server. No toolkit here: callers pass their display and
// trap X errors themselves (a window named here may be gone by the time it is asked about).
#pragma once

#include <optional>
#include <span>

struct _XDisplay;

namespace pelu::shell::x11 {

using Display = _XDisplay;
using WindowId = unsigned long;

// Physical pixels on the root window.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// On: an empty input shape, so pointer input goes to whatever lies below. Off: the default shape again.
void set_click_through(Display* display, WindowId window, bool on);
// The number of rectangles in the window's input shape; 0 means pointer input passes through.
int input_shape_rectangles(Display* display, WindowId window);

// The root's _NET_ACTIVE_WINDOW; nullopt when unset or None.
std::optional<WindowId> active_window(Display* display);
// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool is_full_screen(Display* display, WindowId window);
std::optional<Rect> root_geometry(Display* display, WindowId window);

// The monitor holding the rectangle's centre, else the one nearest to it; -1 without monitors.
int monitor_of(std::span<const Rect> monitors, const Rect& rect);

// A full-screen window other than the pet is active on the monitor the pet is on.
bool full_screen_beside(Display* display, WindowId pet, const Rect& pet_rect, std::span<const Rect> monitors);

}  // namespace pelu::shell::x11
