// `pack.make`: a pack made of one dropped animation by pelupack-make, into the profile's folder of made
// packs, under a name of its own.
#pragma once

#include <chrono>
#include <filesystem>

#include "app/places.hpp"
#include "shell/shell.hpp"

namespace pelu::app {

// Long past what the largest input the maker takes needs; a maker still at work then is stuck.
inline constexpr std::chrono::milliseconds MAKER_TIME_LIMIT{60'000};

// `cat.gif` → `cat.pelupack.zip`, or the first of `cat-2.pelupack.zip`, `cat-3…` that is not taken.
std::filesystem::path made_pack_path(const std::filesystem::path& folder, const std::filesystem::path& input);

// Runs on the loads' thread: the path of the pack made, or the maker's messages.
shell::Reply make_pack_reply(const shell::Value& args, const Places& places, std::chrono::milliseconds limit);

}  // namespace pelu::app
