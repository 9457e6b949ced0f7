// What the player will show of a pack, as pictures: a labelled contact sheet of every state and
// action, and an animation that plays each sheet at its real cycle duration.
#pragma once

#include <cairo.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack/format.hpp"

namespace pelu::check {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

struct Area {
  int x;
  int y;
  int width;
  int height;
};

struct ContactSheet {
  Surface image;
  std::vector<Area> text_areas;  // where fonts render: the title and each row's label
};

// One row per state and per action: its label (name, playback, duration), then its 16 frames in
// order. `path` is the pack the loader gave `pack` for.
std::expected<ContactSheet, std::string> contact_sheet(std::string_view path, const pack::LoadedPack& pack);

// An animated WebP: each sheet in turn on the player's stage, frame by frame at its own pace,
// looping sheets twice so their seam shows.
std::expected<std::string, std::string> animated_webp(std::string_view path, const pack::LoadedPack& pack);

// Writes `out` in the form its name asks for: .webp the animation, .png the contact sheet.
std::expected<void, std::string> write_preview(std::string_view out, std::string_view path,
                                               const pack::LoadedPack& pack);

}  // namespace pelu::check
