/*
 * Turns the bytes of one PNG sheet into findings. `inspect_sheet` decodes the picture, and a
 * failure there gives a single error finding and stops. A decoded picture goes through the frame
 * checks, which rest on the bounds and centres from `frame_shapes`, and then through the check for
 * wasted bytes. All append to one vector, so the order is fixed: empty frames, cut-off frames,
 * jitter, 16-bit depth, unseen bytes. Frames count from 0 inside and from 1 in whatever is
 * reported.
 */
#include "findings.hpp"

#include <algorithm>
#include <cmath>

namespace pelu::check {
namespace {

std::string frame_list(const std::vector<int>& frames) {
  std::string text;
  for (const int frame : frames) {
    if (!text.empty()) text += "、";
    text += std::to_string(frame);
  }
  return text;
}

struct Step {
  double x;
  double y;
};

// Centres are relative to their own cell, so the difference is movement on screen and not the
// distance between cells.
Step step(const FrameShape& from, const FrameShape& to) {
  return {to.centre_x - from.centre_x, to.centre_y - from.centre_y};
}

// A jump is a long step that also breaks the pace of the steps beside it: smooth motion, however
// fast, changes its steps gradually, while a frame drawn out of place, or a loop whose end does not
// meet its start, gives a step far off the average of its neighbours. The centre follows the body,
// where the bounding box would follow a waving arm.
std::vector<Jump> jumps(const std::array<FrameShape, FRAMES>& shapes) {
  // An empty frame has its centre left at 0,0, which would look like a leap to the corner and
  // back. One such frame therefore switches the whole test off.
  for (const auto& shape : shapes)
    if (shape.empty) return {};
  std::array<Step, FRAMES> steps{};
  // steps[i] leads from frame i+1 to the next, and steps[15] closes the loop from frame 16 to
  // frame 1.
  for (int i = 0; i < FRAMES; ++i) steps[i] = step(shapes[i], shapes[(i + 1) % FRAMES]);
  std::vector<Jump> found;
  for (int i = 0; i < FRAMES; ++i) {
    // FRAMES is added before subtracting 1 so that the index stays positive when i is 0.
    const Step& before = steps[(i + FRAMES - 1) % FRAMES];
    const Step& after = steps[(i + 1) % FRAMES];
    const Step& here = steps[i];
    const double length = std::hypot(here.x, here.y);
    const double off_pace = std::hypot(here.x - (before.x + after.x) / 2, here.y - (before.y + after.y) / 2);
    // Both conditions are needed. With only frame 7 drawn 20 px to the right, the steps around it
    // are 0, 20, -20, 0. Step 6→7 is 20 long and 30 off the average of its neighbours (-10), so it
    // is reported, and 7→8 likewise. Step 8→9 is 10 off its pace but has length 0, so it is not
    // blamed.
    if (length > JITTER_PX && off_pace > JITTER_PX)
      found.push_back({i + 1, (i + 1) % FRAMES + 1, int(std::lround(length))});
  }
  return found;
}

void find_frame_faults(const SheetImage& image, std::string_view sheet, bool loops, std::vector<Finding>& findings) {
  const auto shapes = frame_shapes(image);
  const int cell = int(image.width) / FRAMES_PER_ROW;

  std::vector<int> empty;
  for (int i = 0; i < FRAMES; ++i)
    if (shapes[i].empty) empty.push_back(i + 1);
  if (!empty.empty()) {
    findings.emplace_back(sheet, FindingKind::empty_frame, "第 " + frame_list(empty) + " 格完全透明").frames = empty;
  }

  std::vector<int> cut;
  std::string cut_text;
  for (int i = 0; i < FRAMES; ++i) {
    const FrameShape& box = shapes[i];
    // The bounds of an empty frame are all 0 and would read as touching the top and left edges.
    if (box.empty) continue;
    std::string edges;
    // Bounds are inclusive, so in a 256-pixel cell the edges are 0 and 255. The order of this
    // table is the order of the sides in the message.
    const std::pair<bool, const char*> sides[] = {
        {box.top == 0, "上"}, {box.bottom == cell - 1, "下"}, {box.left == 0, "左"}, {box.right == cell - 1, "右"}};
    for (const auto& [touches, name] : sides) {
      if (!touches) continue;
      if (!edges.empty()) edges += "、";
      edges += name;
    }
    if (edges.empty()) continue;
    cut.push_back(i + 1);
    if (!cut_text.empty()) cut_text += "、";
    cut_text += "第 " + std::to_string(i + 1) + " 格（" + edges + "）";
  }
  if (!cut.empty()) {
    findings.emplace_back(sheet, FindingKind::cut_off, cut_text + "的圖案碰到格子邊緣，播放時可能被切掉").frames = cut;
  }

  // A one-shot sheet skips only the jitter test; the two checks above apply to it as well.
  if (!loops) return;
  auto found = jumps(shapes);
  if (found.empty()) return;
  std::string text;
  for (const Jump& jump : found) {
    if (!text.empty()) text += "、";
    text += "第 " + std::to_string(jump.from) + "→" + std::to_string(jump.to) + " 格 " + std::to_string(jump.pixels) +
            " 像素";
  }
  // The jumps are moved out last, after the text has been built from them.
  findings.emplace_back(sheet, FindingKind::jitter, "角色在相鄰畫格之間突然跳動（" + text + "），看起來會抖動").jumps =
      std::move(found);
}

void find_wasted_bytes(std::string_view png, const SheetImage& image, std::string_view sheet,
                       std::vector<Finding>& findings) {
  const std::uint64_t unseen = unseen_bytes(png);
  if (image.bit_depth == 16) {
    const auto eight_bit = rgba8_png_bytes(image);
    // Unseen bytes are taken off first, as they have a finding of their own and must not count
    // twice. For a file of 100,000 bytes with 20,000 unseen and an 8-bit form of 50,000, the
    // saving is 30,000. The comparison below also keeps the unsigned subtraction from wrapping.
    const std::uint64_t needed = png.size() - unseen;
    if (eight_bit && *eight_bit < needed) {
      const std::uint64_t saved = needed - *eight_bit;
      findings
          .emplace_back(sheet, FindingKind::sixteen_bit,
                        "使用 16 位元色深，改存 8 位元可省 " + std::to_string(saved) + " 位元組")
          .bytes = saved;
    }
  }
  if (unseen >= UNSEEN_BYTES_REPORTED) {
    findings
        .emplace_back(sheet, FindingKind::unseen_bytes,
                      "有 " + std::to_string(unseen) +
                          " 位元組不影響畫面（附屬區塊、多餘的圖片資料或 IEND 之後的資料），可以刪去")
        .bytes = unseen;
  }
}

}  // namespace

// These names are the `kind` values in the JSON report, so renaming one changes the output. With
// no default case, a compiler can warn when a new kind lacks a name.
std::string_view kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::undecodable: return "undecodable";
    case FindingKind::animated: return "animated";
    case FindingKind::empty_frame: return "empty_frame";
    case FindingKind::cut_off: return "cut_off";
    case FindingKind::jitter: return "jitter";
    case FindingKind::sixteen_bit: return "sixteen_bit";
    case FindingKind::unseen_bytes: return "unseen_bytes";
    case FindingKind::duration: return "duration";
  }
  return "";
}

// Needs a square image whose side is a multiple of 4 and not zero; otherwise the cell index below
// could run past the 16 frames or the division fail.
std::array<FrameShape, FRAMES> frame_shapes(const SheetImage& image) {
  std::array<FrameShape, FRAMES> shapes{};
  std::array<double, FRAMES> weight{};
  std::array<double, FRAMES> sum_x{};
  std::array<double, FRAMES> sum_y{};
  const std::uint32_t cell = image.width / FRAMES_PER_ROW;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t alpha = image.alpha(x, y);
      if (alpha == 0) continue;
      // In a 1024-pixel sheet the cell is 256, so pixel (300, 520) lies in column 1 of row 2:
      // index 9, frame 10, at (44, 8) within it.
      const std::size_t frame = (y / cell) * FRAMES_PER_ROW + x / cell;
      FrameShape& shape = shapes[frame];
      const int cx = int(x % cell);
      const int cy = int(y % cell);
      weight[frame] += alpha;
      // Faint pixels pull the centre less: alpha 255 at x 10 and alpha 85 at x 20 give 4250 / 340
      // = 12.5, not 15.
      sum_x[frame] += double(alpha) * cx;
      sum_y[frame] += double(alpha) * cy;
      // The first visible pixel sets all four bounds. Starting from the default zeros, the minimum
      // would keep left and top at 0 for good.
      if (shape.empty) {
        shape = {false, cx, cy, cx, cy};
        continue;
      }
      shape.left = std::min(shape.left, cx);
      shape.right = std::max(shape.right, cx);
      shape.top = std::min(shape.top, cy);
      shape.bottom = std::max(shape.bottom, cy);
    }
  }
  for (int i = 0; i < FRAMES; ++i) {
    // Without a visible pixel the weight is 0, and the division would give NaN.
    if (shapes[i].empty) continue;
    shapes[i].centre_x = sum_x[i] / weight[i];
    shapes[i].centre_y = sum_y[i] / weight[i];
  }
  return shapes;
}

std::vector<Finding> inspect_sheet(std::string_view png, std::string_view sheet, bool loops) {
  std::vector<Finding> findings;
  const auto image = decode_sheet(png);
  // Asked before the general failure, since the decoder reports an animated PNG as an error too
  // and it deserves its own message.
  if (!image && image.error().animated) {
    findings.emplace_back(sheet, FindingKind::animated, "是動畫 PNG（有 acTL 區塊），播放器無法顯示");
    return findings;
  }
  if (!image) {
    findings.emplace_back(sheet, FindingKind::undecodable, "圖片無法解碼：" + image.error().description);
    return findings;
  }
  find_frame_faults(*image, sheet, loops, findings);
  find_wasted_bytes(png, *image, sheet, findings);
  return findings;
}

}  // namespace pelu::check
