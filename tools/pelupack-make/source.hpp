// What a pack is made from: one animated file, a folder of states and actions, or a numbered-pose
// image set, read into the frames of each sheet and what pack.json says of them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "animation.hpp"

namespace pelu::make {

struct SheetSource {
  std::string name;  // the state's name, or the action's id
  bool action = false;
  std::string origin;  // the file or folder it was read from, for messages
  Animation animation;
  std::optional<std::uint64_t> duration_ms;  // pack.json's, or the image set's table's
  std::string display_name;                  // actions only; empty: the id
  std::string playback = "loop";             // actions only
};

struct PackSource {
  std::string display_name;
  std::string package_name;
  std::vector<SheetSource> sheets;  // the states present, idle first, then the actions
};

inline constexpr std::uint64_t INPUT_MAX_BYTES = 256ull * 1024 * 1024;

// The conventional numbered poses of a desktop-mascot image set and the sheets made of them.
struct PoseSheet {
  const char* name;
  bool action;
  const char* display_name;
  const char* playback;
  std::uint64_t duration_ms;
  std::vector<int> poses;  // shime<N>.png, in the order they play
};
const std::vector<PoseSheet>& pose_sheets();

// `warnings` gets what was left out, in Traditional Chinese, as every failure's message is.
std::expected<PackSource, std::string> read_source(const std::filesystem::path& input, const Limits& limits,
                                                   std::vector<std::string>& warnings);

// A package name made of any text: lower-case letters, digits and hyphens, or "pack".
std::string package_name_from(std::string_view text);

}  // namespace pelu::make
