/*
 * Reads the page's arguments into Show and Stage, and turns a stage into device pixel rectangles.
 * Both readers go through the arguments in order and return the error text of the first bad one,
 * so a caller gets a complete value or none. The rectangle functions share one rounding and
 * clamping step for positions.
 */
#include "shell/sprite/requests.hpp"

#include <algorithm>
#include <cmath>

#include "bridge/contract.hpp"
#include "shell/arguments.hpp"
#include "shell/sprite/sheet_shapes.hpp"

namespace pelu::shell::sprite {
namespace {

// The web view lays boxes out on whole device pixels; X keeps 16 bits of a position anyway.
int device_px(double css_px, int scale) { return static_cast<int>(std::lround(std::clamp(css_px * scale, -1e6, 1e6))); }

}  // namespace

std::expected<Show, std::string> show_request(const Value& args) {
  const std::string_view command = bridge::name_of(bridge::ShellOperation::sprite_show);
  Show show;
  auto key = string_argument(args, command, "key");
  if (!key) return std::unexpected(key.error());
  show.key = *key;
  auto sheet = string_argument(args, command, "sheet");
  if (!sheet) return std::unexpected(sheet.error());
  show.sheet = *sheet;
  auto cycle = number_argument(args, command, "cycleMs");
  if (!cycle) return std::unexpected(cycle.error());
  // The negated test turns away zero, negative numbers and NaN alike, so the playback gets a cycle
  // it can divide by.
  if (!(*cycle > 0)) return std::unexpected(invalid_argument_text(command, "cycleMs", "正數"));
  show.timing.cycle_ms = *cycle;
  // Pairs each argument name with a pointer to the field it fills, so the three flags share one
  // check.
  for (auto [name, field] : {std::pair{"once", &show.timing.once}, std::pair{"mirrored", &show.mirrored},
                             std::pair{"sleeping", &show.sleeping}}) {
    auto value = bool_argument(args, command, name);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  return show;
}

std::expected<Stage, std::string> stage_request(const Value& args) {
  const std::string_view command = bridge::name_of(bridge::ShellOperation::sprite_stage);
  Stage stage;
  for (auto [name, field] : {std::pair{"x", &stage.x}, std::pair{"y", &stage.y}, std::pair{"width", &stage.width},
                             std::pair{"height", &stage.height}}) {
    auto value = number_argument(args, command, name);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  // Zero passes: an empty stage is valid, and box_rect still centres the box on it.
  if (stage.width < 0) return std::unexpected(invalid_argument_text(command, "width", "不小於 0 的數"));
  if (stage.height < 0) return std::unexpected(invalid_argument_text(command, "height", "不小於 0 的數"));
  return stage;
}

// Rounds both edges and subtracts, instead of rounding the size, so stages that share an edge in
// CSS px meet without a gap or overlap. At scale 1, x = 0.4 and width = 10.3 give edges 0 and 11,
// a width of 11.
Rect stage_rect(const Stage& stage, int scale) {
  const int x = device_px(stage.x, scale);
  const int y = device_px(stage.y, scale);
  return {x, y, device_px(stage.x + stage.width, scale) - x, device_px(stage.y + stage.height, scale) - y};
}

// Only the corner is rounded; the size stays an exact multiple of the scale. A stage at 10 of
// width 200 puts the box at 30 CSS px, or 60 at scale 2 with a size of 320. A stage narrower than
// the box gives a corner left of the stage.
Rect box_rect(const Stage& stage, int scale) {
  const int x = device_px(stage.x + (stage.width - BOX_CSS_PX) / 2, scale);
  const int y = device_px(stage.y + (stage.height - BOX_CSS_PX) / 2, scale);
  return {x, y, BOX_CSS_PX * scale, BOX_CSS_PX * scale};
}

}  // namespace pelu::shell::sprite
