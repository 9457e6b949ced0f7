// Making a pack from what a source holds: each sheet's 16 frames timed, scaled and placed, the
// sheets written as compact 8-bit RGBA PNGs, the manifest written, all of it in the archive.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "animation.hpp"
#include "archive.hpp"
#include "source.hpp"

namespace pelu::make {

struct MakeOptions {
  std::optional<bool> pixel_art;  // nullopt: detected
  Limits limits;
};

struct MadePack {
  std::vector<ArchiveEntry> entries;  // manifest.json first, then the sheets in the loader's order
  std::vector<std::string> warnings;  // in Traditional Chinese
};

std::expected<MadePack, std::string> make_pack(const PackSource& source, const MakeOptions& options);

// The source read from `input`, made and written to `out`, which is replaced only by a pack the
// player's loader accepts. Warnings are appended to `warnings` even when it fails.
std::expected<void, std::string> make_pack_file(const std::filesystem::path& input, const std::filesystem::path& out,
                                                const MakeOptions& options, std::vector<std::string>& warnings);

// A sheet as a PNG file: 8-bit RGBA, nothing but its pixels, at zlib's default level (level 9 saves a
// tenth of the bytes and costs a third more time).
std::expected<std::string, std::string> encode_sheet_png(const Image& sheet);

}  // namespace pelu::make
