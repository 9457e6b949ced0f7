#include "pack_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace pelu::pack::testing {

std::string pack_archive(const PackFiles& files) {
  std::vector<ZipEntry> all;
  if (files.with_manifest) all.push_back({"manifest.json", files.manifest_text.value_or(files.manifest.dump())});
  all.insert(all.end(), files.entries.begin(), files.entries.end());
  return zip_archive(all);
}

nlohmann::ordered_json action_json(const std::string& id, const std::string& playback, std::uint64_t duration_ms) {
  return {{"id", id},
          {"display_name", "動作 " + id},
          {"playback", playback},
          {"duration_ms", duration_ms},
          {"sprite_path", "sprites/actions/" + id + ".png"}};
}

ZipEntry action_sheet(const std::string& id, std::size_t bytes) {
  return {"sprites/actions/" + id + ".png", png_sheet(1024, 1024, bytes)};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelu-pack-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto file = path / name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

}  // namespace pelu::pack::testing
