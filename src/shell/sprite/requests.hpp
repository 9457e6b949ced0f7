// The page's sprite requests read into what the host draws: `sprite.show` and `sprite.stage`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/sprite/playback.hpp"
#include "shell/value.hpp"
#include "shell/window_geometry.hpp"

namespace pelu::shell::sprite {

// `{key, sheet, cycleMs, once, mirrored, sleeping}`; a cycle must be a positive number of ms.
std::expected<Show, std::string> show_request(const Value& args);

// The page's stage in CSS px, where the character stays centred in its box.
struct Stage {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Stage&) const = default;
};
// `{x, y, width, height}`, finite, the sizes not negative.
std::expected<Stage, std::string> stage_request(const Value& args);

// The stage's and the character box's places in the window's device px at `scale`.
Rect stage_rect(const Stage& stage, int scale);
Rect box_rect(const Stage& stage, int scale);

}  // namespace pelu::shell::sprite
