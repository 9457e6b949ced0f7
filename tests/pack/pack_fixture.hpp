// A small valid pack that each test bends into the fault it is about.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zip_builder.hpp"

namespace pelu::pack::testing {

struct PackFiles {
  nlohmann::ordered_json manifest = {{"schema_version", "1.0"}, {"package_name", "pelu"}};
  std::optional<std::string> manifest_text;  // replaces `manifest` when set
  bool with_manifest = true;
  std::vector<ZipEntry> entries = {{"sprites/idle.png", png_sheet()}};
};

// `manifest.json` comes first, then the entries in order.
std::string pack_archive(const PackFiles& files);

// A custom action that passes every rule, with its sheet entry.
nlohmann::ordered_json action_json(const std::string& id, const std::string& playback = "loop",
                                   std::uint64_t duration_ms = 1000);
ZipEntry action_sheet(const std::string& id, std::size_t bytes = 24);

// A fresh directory, removed with everything in it; `write` makes the folders a name goes through.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
};

std::string read_file(const std::filesystem::path& path);

// A run of one of the command-line tools: its exit status and what it wrote on each stream.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args`, its output streams going to files in `dir`.
ToolRun run_tool(const TempDir& dir, const std::string& program, std::vector<std::string> args);

}  // namespace pelu::pack::testing
