// Loading a pack archive into a LoadedPack, or the one message for its first fault.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pack/format.hpp"

namespace pelu::pack {

// Cycle duration of `state` from `loop_durations_ms` when in range, else `default_ms`.
std::uint64_t state_duration(const Manifest& manifest, std::string_view state, std::uint64_t default_ms);

// `path` is used byte for byte; only the blank test trims it.
std::expected<LoadedPack, std::string> load_pack_from_path(std::string_view path, SheetForm form = SheetForm::base64);

// The same checks from step 3 on, over archive bytes held in memory.
std::expected<LoadedPack, std::string> load_pack_from_bytes(std::span<const std::byte> archive,
                                                            SheetForm form = SheetForm::base64);

}  // namespace pelu::pack
