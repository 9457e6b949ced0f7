// Raw bytes as a pack archive. A load must end in a reply the page can read: the JSON text of
// the LoadedPack, or a message that can travel as a JSON string.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "pack_mutator.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %.2000s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto pack = pelu::pack::load_pack_from_bytes(std::span(reinterpret_cast<const std::byte*>(data), size));
  if (!pack) {
    if (pack.error().empty()) fail("empty message", pack.error());
    try {
      (void)nlohmann::json(pack.error()).dump();
    } catch (const nlohmann::json::exception& e) {
      fail(e.what(), pack.error());
    }
    return 0;
  }
  const std::string reply = pelu::pack::loaded_pack_json(std::move(*pack));
  if (!nlohmann::json::accept(reply)) fail("reply is not JSON", reply);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                              unsigned seed) {
  return pelu::fuzz::mutate_pack(data, size, max_size, seed);
}
