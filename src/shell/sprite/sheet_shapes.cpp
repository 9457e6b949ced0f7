#include "shell/sprite/sheet_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelu::shell::sprite {
namespace {

// How far one box pass reaches before and after each pixel.
struct Box {
  int before;
  int after;
  int size() const { return before + 1 + after; }
};

// The filter-effects approximation of a Gaussian: three boxes of size d, where an even d leans the
// first half a pixel to the left, the second to the right, and widens the third by one.
std::array<Box, 3> gaussian_boxes(double sigma) {
  const int d = std::max(1, static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5)));
  if (d % 2) return {Box{d / 2, d / 2}, Box{d / 2, d / 2}, Box{d / 2, d / 2}};
  return {Box{d / 2, d / 2 - 1}, Box{d / 2 - 1, d / 2}, Box{d / 2, d / 2}};
}

// One pass over `count` values `step` apart, in 8.8 fixed point; what lies outside counts as clear.
void box_pass(std::uint16_t* line, int count, std::ptrdiff_t step, Box box, std::vector<std::uint16_t>& copy) {
  copy.resize(count);
  for (int i = 0; i < count; ++i) copy[i] = line[i * step];
  const std::uint32_t size = box.size();
  std::uint32_t sum = 0;
  for (int i = 0; i <= box.after && i < count; ++i) sum += copy[i];
  for (int i = 0; i < count; ++i) {
    line[i * step] = static_cast<std::uint16_t>((sum + size / 2) / size);
    if (const int enter = i + box.after + 1; enter < count) sum += copy[enter];
    if (const int leave = i - box.before; leave >= 0) sum -= copy[leave];
  }
}

// Every pixel within `margin` px (a square) of a set one, on an area grown by `margin` each side.
Mask grown(const Mask& mask, int margin) {
  Mask wide(mask.width + 2 * margin, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    int last = -1 - 2 * margin;  // the last set pixel at or left of x + margin
    for (int x = 0; x < wide.width; ++x) {
      if (const int source = x; source < mask.width && mask.at(source, y)) last = source;
      // `x` in the wide mask is `x - margin` in the mask; set when a set pixel lies within margin.
      wide.at(x, y) = last >= x - 2 * margin;
    }
  }
  Mask out(wide.width, mask.height + 2 * margin);
  for (int x = 0; x < wide.width; ++x) {
    int last = -1 - 2 * margin;
    for (int y = 0; y < out.height; ++y) {
      if (y < wide.height && wide.at(x, y)) last = y;
      out.at(x, y) = last >= y - 2 * margin;
    }
  }
  return out;
}

}  // namespace

Rect frame_rect(int frame, int cell) { return {(frame % 4) * cell, (frame / 4) * cell, cell, cell}; }

Region inked_region(const ArgbImage& sheet, Rect frame, std::uint8_t threshold, int margin) {
  Mask inked(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) inked.at(x, y) = sheet.alpha(frame.x + x, frame.y + y) > threshold;
  if (margin <= 0) return region_of(inked);
  return translated(region_of(grown(inked, margin)), -margin, -margin);
}

AlphaMask shadow_mask(const ArgbImage& sheet, Rect frame, double sigma) {
  const auto boxes = gaussian_boxes(sigma);
  int reach = 0;
  for (const Box& box : boxes) reach += std::max(box.before, box.after);
  const int width = frame.width + 2 * reach;
  const int height = frame.height + 2 * reach;
  std::vector<std::uint16_t> values(std::size_t(width) * height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      values[std::size_t(y + reach) * width + x + reach] = std::uint16_t(sheet.alpha(frame.x + x, frame.y + y) << 8);
  std::vector<std::uint16_t> copy;
  for (const Box& box : boxes)
    for (int y = 0; y < height; ++y) box_pass(&values[std::size_t(y) * width], width, 1, box, copy);
  for (const Box& box : boxes)
    for (int x = 0; x < width; ++x) box_pass(&values[x], height, width, box, copy);

  AlphaMask mask{{-reach, -reach, width, height}, (width + 3) & ~3, {}};
  mask.alpha.resize(std::size_t(mask.stride) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      mask.alpha[std::size_t(y) * mask.stride + x] = std::uint8_t((values[std::size_t(y) * width + x] + 128) >> 8);
  return mask;
}

void one_by_one(int count, const std::function<void(int)>& work) {
  for (int i = 0; i < count; ++i) work(i);
}

SheetShapes sheet_shapes(const ArgbImage& scaled, int scale, const ForEach& each) {
  SheetShapes shapes;
  shapes.cell = scaled.width / 4;
  each(FRAMES, [&](int frame) {
    const Rect rect = frame_rect(frame, shapes.cell);
    shapes.grab[frame] = inked_region(scaled, rect, GRAB_ALPHA, GRAB_MARGIN_CSS_PX * scale);
    shapes.solid[frame] = inked_region(scaled, rect, SOLID_ALPHA - 1, 0);
  });
  return shapes;
}

SheetShadows sheet_shadows(const ArgbImage& scaled, int scale, const ShadowStyle& style, const ForEach& each) {
  SheetShadows shadows;
  const int cell = scaled.width / 4;
  shadows.offset_y = static_cast<int>(std::lround(style.offset_y_px));
  each(FRAMES, [&](int frame) { shadows.masks[frame] = shadow_mask(scaled, frame_rect(frame, cell), style.blur_px); });

  // Every mask has the same area, the frames lie inside it, and the shadow below them: all that is
  // painted lies in `area` grown down by the offset. What a frame paints at (x, y) of that, relative to
  // the frame's corner, is the shadow's alpha and the frame's pixel there.
  const Rect area = shadows.masks[0].area;
  const int width = area.width;
  const int height = area.height + shadows.offset_y;
  auto shadow_at = [&](int frame, int x, int y) -> std::uint8_t {
    const int row = y - shadows.offset_y;
    if (row < 0 || row >= area.height) return 0;
    return shadows.masks[frame].alpha[std::size_t(row) * shadows.masks[frame].stride + x];
  };
  auto pixel_at = [&](int frame, int x, int y) -> std::uint32_t {
    const int u = x + area.x;
    const int v = y + area.y;
    if (u < 0 || v < 0 || u >= cell || v >= cell) return 0;
    const Rect rect = frame_rect(frame, cell);
    return scaled.pixels[std::size_t(rect.y + v) * scaled.width + rect.x + u];
  };
  const int block = PAINT_BLOCK_CSS_PX * scale;
  Mask painted(width, height);
  each(FRAMES, [&](int frame) {
    const int next = (frame + 1) % FRAMES;
    Mask differs(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        differs.at(x, y) =
            shadow_at(frame, x, y) != shadow_at(next, x, y) || pixel_at(frame, x, y) != pixel_at(next, x, y);
    shadows.steps[frame] = blocks_of(differs, area.x, area.y, block);
  });
  for (int frame = 0; frame < FRAMES; ++frame)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (shadow_at(frame, x, y) || pixel_at(frame, x, y) >> 24) painted.at(x, y) = 1;
  shadows.painted = blocks_of(painted, area.x, area.y, block);
  return shadows;
}

}  // namespace pelu::shell::sprite
