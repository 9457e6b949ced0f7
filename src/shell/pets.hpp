// The program's pets: their labels in order and where each last stood, kept in a small file of the
// profile so that every start brings back the same pets where they were. No toolkit here.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_geometry.hpp"

namespace pelu::shell {

inline constexpr std::size_t MAX_PETS = 16;
// The first pet: the one every earlier version had, never removed.
inline constexpr std::string_view FIRST_PET = "pet";

struct Pet {
  std::string label;
  std::optional<Point> position;  // the compact window's corner, logical px; none: never placed
  bool operator==(const Pet&) const = default;
};

// "pet", then "pet-2", "pet-3", … without leading zeros.
bool is_pet_label(std::string_view label);
// The lowest "pet-<n>" (n ≥ 2) that none of `pets` has.
std::string next_pet_label(std::span<const Pet> pets);

// The pets a file lists: the first pet always first, then the others in the file's order, each label
// once, at most MAX_PETS. A missing, unreadable or broken file gives the first pet alone; a link in the
// file's place is not read.
std::vector<Pet> read_pets(const std::filesystem::path& file);
std::string pets_text(std::span<const Pet> pets);
// Written whole under a fresh name and renamed over the file, so a link there is replaced rather than
// written through, and a crash leaves the old list or the new one.
std::expected<void, std::string> write_pets(const std::filesystem::path& file, std::span<const Pet> pets);

// Where a new pet of `size` goes in `area` (a monitor's work area): its middle, or failing that the
// nearest place around the middle that overlaps none of `others`; the middle when every place does.
Point place_new_pet(const Rect& area, Extent size, std::span<const Rect> others);

}  // namespace pelu::shell
