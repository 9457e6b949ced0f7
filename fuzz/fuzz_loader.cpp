// Raw bytes as a pack archive. A load must end in a reply the page can read: the JSON text of
// the LoadedPack, or a message that can travel as a JSON string. The same bytes read from a
// file, the host's route through its own file source, must give the same reply.
#include <sys/mman.h>
#include <unistd.h>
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

// The reply the page would receive: the pack's JSON text, or the message as a JSON string.
std::string reply(std::expected<pelu::pack::LoadedPack, std::string> pack) {
  if (pack) {
    std::string text = pelu::pack::loaded_pack_json(std::move(*pack));
    if (!nlohmann::json::accept(text)) fail("reply is not JSON", text);
    return text;
  }
  if (pack.error().empty()) fail("empty message", pack.error());
  try {
    return "message " + nlohmann::json(pack.error()).dump();
  } catch (const nlohmann::json::exception& e) {
    fail(e.what(), pack.error());
  }
}

// One in-memory file, rewritten for every input, that the loader opens by path.
const std::string& file_holding(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("pack", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) fail("memfd", path);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) fail("memfd write", path);
    done += static_cast<std::size_t>(n);
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string from_bytes =
      reply(pelu::pack::load_pack_from_bytes(std::span(reinterpret_cast<const std::byte*>(data), size)));
  const std::string from_file = reply(pelu::pack::load_pack_from_path(file_holding(data, size)));
  if (from_bytes != from_file) fail("bytes and file differ", from_bytes + "\n  versus\n" + from_file);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  return pelu::fuzz::mutate_pack(data, size, max_size, seed);
}
