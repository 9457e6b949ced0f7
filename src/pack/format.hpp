// The character pack format: its limits and the records read from and made of a pack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelu::pack {

inline constexpr std::uint64_t MANIFEST_MAX_BYTES = 1'048'576;
inline constexpr std::uint64_t SHEET_MAX_BYTES = 33'554'432;
inline constexpr std::uint32_t SHEET_EDGE_PX = 1024;
inline constexpr std::size_t PNG_HEADER_BYTES = 24;
inline constexpr std::size_t MAX_CUSTOM_ACTIONS = 20;
inline constexpr std::size_t ACTION_ID_MAX_LENGTH = 48;
inline constexpr std::size_t ACTION_NAME_MAX_CHARS = 64;
inline constexpr std::uint64_t MIN_DURATION_MS = 250;
inline constexpr std::uint64_t MAX_DURATION_MS = 60'000;
inline constexpr std::uint64_t ACTION_SHEET_MAX_BYTES = 16'777'216;
inline constexpr std::uint64_t ACTION_SHEETS_TOTAL_MAX_BYTES = 67'108'864;

// One element of the manifest's `custom_actions`, as written there.
struct ManifestCustomAction {
  std::string id;
  std::string display_name;
  std::string playback;
  std::uint64_t duration_ms = 0;
  std::string sprite_path;
};

// `manifest.json`; absent optional keys hold their defaults.
struct Manifest {
  std::string schema_version;
  std::string package_name;
  std::string display_name;
  std::map<std::string, std::uint64_t> loop_durations_ms;
  std::vector<ManifestCustomAction> custom_actions;
};

// How a loaded pack holds its sheets: as base64 text (the form of the JSON record), or as the PNG
// files' own bytes, for a host that serves them itself.
enum class SheetForm { base64, png };

// A validated custom action as the page receives it; `sprite` is its sheet in the form asked for.
struct CustomAction {
  std::string id;
  std::string display_name;
  std::string playback;
  std::uint64_t duration_ms = 0;
  std::string sprite;
};

// Cycle duration of each sprite state in milliseconds; as made, the defaults of a manifest without any.
struct StateDurations {
  std::uint64_t idle = 3000;
  std::uint64_t sleeping = 5000;
  std::uint64_t walking = 1200;
  std::uint64_t dragging = 1200;
};

// The validated pack as the page receives it; sheets are whole PNG files in the form asked for.
struct LoadedPack {
  std::string package_name;
  std::string display_name;
  std::string idle;
  std::optional<std::string> sleeping;
  std::optional<std::string> walking;
  std::optional<std::string> dragging;
  StateDurations durations_ms;
  std::vector<CustomAction> custom_actions;
};

}  // namespace pelu::pack
