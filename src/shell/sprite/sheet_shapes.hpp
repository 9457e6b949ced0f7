// What the host works out once per sheet, at the size it draws it: for each of the 16 frames the
// pixels a click should take and those a window without transparency should show, and the drop
// shadow the page's style gives the character.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "shell/sprite/image.hpp"
#include "shell/sprite/playback.hpp"
#include "shell/sprite/region.hpp"

namespace pelu::shell::sprite {

// The page's box for the character, in CSS px: one frame fills it.
inline constexpr int BOX_CSS_PX = 160;
// Alpha above this takes clicks; more than this many CSS px around such pixels takes them too, so that
// the character stays easy to grab.
inline constexpr std::uint8_t GRAB_ALPHA = 25;
inline constexpr int GRAB_MARGIN_CSS_PX = 4;
// Alpha from this on is shown where the window cannot be translucent, and the rest is not.
inline constexpr std::uint8_t SOLID_ALPHA = 128;

// The character's CSS drop-shadow: a Gaussian blur of the frame's alpha whose standard deviation is
// the blur length, moved down and tinted. Its lengths are device px at every scale, as the web view
// draws them (WebKitGTK 2.50 does not scale a filter's lengths by the device scale), so that the
// character looks as the page's own sprite did.
struct ShadowStyle {
  double blur_px;
  double offset_y_px;
  double red, green, blue, alpha;  // 0 to 1
};
inline constexpr ShadowStyle AWAKE_SHADOW{10, 8, 11 / 255.0, 22 / 255.0, 15 / 255.0, 0.20};
inline constexpr ShadowStyle ASLEEP_SHADOW{12, 8, 11 / 255.0, 22 / 255.0, 15 / 255.0, 0.24};

// An alpha-only picture lying over `area` (relative to a frame's top-left corner), rows `stride`
// bytes apart (a multiple of 4, as cairo's A8 surfaces need).
struct AlphaMask {
  Rect area;
  int stride = 0;
  std::vector<std::uint8_t> alpha;
};

// A frame's place in a sheet of 4 × 4 frames of `cell` px each.
Rect frame_rect(int frame, int cell);

// The frame's pixels with alpha above `threshold`, grown by `margin` px on every side (a square
// around each), relative to the frame's corner.
Region inked_region(const ArgbImage& sheet, Rect frame, std::uint8_t threshold, int margin);

// The frame's alpha blurred as a Gaussian of standard deviation `sigma` px: three box blurs, as the
// web's filter effects approximate it.
AlphaMask shadow_mask(const ArgbImage& sheet, Rect frame, double sigma);

// Runs `work(0)` to `work(count - 1)`, in any order and on any threads, and returns once all are done:
// the frames are worked out independently of each other.
using ForEach = std::function<void(int count, const std::function<void(int)>& work)>;
void one_by_one(int count, const std::function<void(int)>& work);

// A sheet scaled to the device pixels it is drawn at, with every frame's shapes.
struct SheetShapes {
  int cell = 0;                      // device px of a frame's edge
  std::array<Region, FRAMES> grab;   // alpha above GRAB_ALPHA, grown by the grab margin
  std::array<Region, FRAMES> solid;  // alpha from SOLID_ALPHA on
};
SheetShapes sheet_shapes(const ArgbImage& scaled, int scale, const ForEach& each = one_by_one);

// A sheet's shadows in one style; everything its frames and their shadows ever paint, which a new
// sheet or place redraws; and what differs between each frame and the next, which is all a step
// redraws. Relative to the frame's corner, in squares of PAINT_BLOCK_CSS_PX: a redraw of a few
// rectangles costs less than one of the exact pixels.
inline constexpr int PAINT_BLOCK_CSS_PX = 8;
struct SheetShadows {
  std::array<AlphaMask, FRAMES> masks;
  int offset_y = 0;  // device px the shadow lies below the frame
  Region painted;
  std::array<Region, FRAMES> steps;  // from frame n to frame n + 1 (the last to the first)
};
SheetShadows sheet_shadows(const ArgbImage& scaled, int scale, const ShadowStyle& style,
                           const ForEach& each = one_by_one);

}  // namespace pelu::shell::sprite
