// The sheets of a loaded pack as the player plays them, read again from the archive in parallel.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/format.hpp"

namespace pelu::check {

struct PackSheet {
  std::string entry;  // sprites/…; for a state without a sheet of its own, the idle sheet it shows
  std::string name;   // the state's name, or the action's display name
  std::string id;     // the state's name, or the action's id
  bool loops = true;
  std::uint64_t duration_ms = 0;
  bool own_sheet = true;  // false: a state the pack has no sheet for, shown with idle's
};

// The four states in the loaded pack's order, then the custom actions in manifest order.
std::vector<PackSheet> pack_sheets(const pack::LoadedPack& pack);

// Calls `inspect` once for each sheet that has a sheet of its own, on several threads at once,
// with the entry's bytes or the archive's message. Each thread opens the archive for itself.
void for_each_sheet(
    std::string_view path, const std::vector<PackSheet>& sheets,
    const std::function<void(std::size_t index, std::expected<std::string, std::string> bytes)>& inspect);

}  // namespace pelu::check
