// What an author should know about a sheet beyond the loader's verdict: one finding per kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_image.hpp"

namespace pelu::check {

inline constexpr int FRAMES_PER_ROW = 4;
inline constexpr int FRAMES = 16;
// A step of the character between neighbouring frames that is longer than this, in sheet pixels,
// and off the pace of the steps beside it by as much, shows as a jolt (at the player's 160 px to a
// 256-pixel frame, 5 screen pixels).
inline constexpr double JITTER_PX = 8;
// Below this, bytes that change no pixel are not worth an author's time.
inline constexpr std::uint64_t UNSEEN_BYTES_REPORTED = 64 * 1024;

enum class FindingKind { undecodable, animated, empty_frame, cut_off, jitter, sixteen_bit, unseen_bytes, duration };

struct Jump {
  int from;  // frame numbers, 1 to 16
  int to;
  int pixels;  // how far the character moves between them
};

struct Finding {
  Finding(std::string_view sheet, FindingKind kind, std::string message)
      : sheet(sheet), kind(kind), message(std::move(message)) {}

  std::string sheet;  // the entry name, sprites/…
  FindingKind kind;
  std::string message;
  std::vector<int> frames;  // empty_frame, cut_off
  std::vector<Jump> jumps;  // jitter
  std::uint64_t bytes = 0;  // sixteen_bit, unseen_bytes

  // Only a sheet that does not decode, or plays by itself, stops the player from showing it.
  bool is_error() const { return kind == FindingKind::undecodable || kind == FindingKind::animated; }
};

std::string_view kind_name(FindingKind kind);

// The pixels of a frame that are not fully transparent, in the frame's own coordinates: their
// bounds (inclusive) and their centre weighted by opacity, which is where the character is;
// `empty` when there are none.
struct FrameShape {
  bool empty = true;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  double centre_x = 0;
  double centre_y = 0;
};
std::array<FrameShape, FRAMES> frame_shapes(const SheetImage& image);

// `loops`: the sheet repeats (every state sheet, and loop actions), so frame 16 meets frame 1.
std::vector<Finding> inspect_sheet(std::string_view png, std::string_view sheet, bool loops);

}  // namespace pelu::check
