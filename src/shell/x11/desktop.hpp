// The X11 side of the pet's desktop: the window's shapes (what takes clicks, what shows) and full-screen windows, in
// plain Xlib so that tests can drive it on a bare X server. No toolkit here: callers pass their display and trap X
// errors themselves (a window named here may be gone by the time it is asked about).
#pragma once

#include <optional>
#include <span>

#include "shell/window_geometry.hpp"

struct _XDisplay;

namespace pelu::shell::x11 {

using Display = _XDisplay;
using WindowId = unsigned long;

// Physical pixels on the root window, or in a window for its shapes.
using Rect = shell::Rect;

enum class Shape { input, bounding };
// The window's shape of that kind made of `rectangles` (y-x banded, window coordinates), or the
// default shape, the whole window, when there are none. Sent with the next flush of the display
// (the toolkit's after a paint), not at once.
void set_shape(Display* display, WindowId window, Shape kind, const std::optional<std::span<const Rect>>& rectangles);
// The number of rectangles in the window's shape of that kind.
int shape_rectangles(Display* display, WindowId window, Shape kind);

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
