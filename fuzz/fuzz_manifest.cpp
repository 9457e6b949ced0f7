// Raw bytes as manifest.json. Every answer must be either a Manifest or a message that can
// travel to the page as a JSON string.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pack/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto manifest = pelu::pack::read_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (manifest) return 0;
  try {
    if (manifest.error().empty()) throw std::runtime_error("empty message");
    (void)nlohmann::json(manifest.error()).dump();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unusable manifest message (%s): %s\n", e.what(), manifest.error().c_str());
    std::abort();
  }
  return 0;
}
