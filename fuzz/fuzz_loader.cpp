// Raw bytes as a pack archive. A load must end in a reply the page can read: the JSON text of
// the LoadedPack, or a message that can travel as a JSON string. The same bytes read from a
// file, the host's route through its own file source, must give the same reply; and so must
// pack.open, the player's route, once each sheet URL it answers with is replaced by the base64 of
// the bytes the sheet store serves for it.
#include <sys/mman.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "app/dispatcher.hpp"
#include "app/sheet_store.hpp"
#include "pack/base64.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "pack/still_png.hpp"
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

using pelu::shell::Value;

// Whether `opened`, a pack.open reply, is `loaded`, load_pack_from_path's, with served sheets in
// place of base64 ones.
bool served_as(const Value& loaded, const Value& opened, const pelu::app::SheetStore& sheets) {
  constexpr std::string_view ORIGIN = "pelu://app";
  const auto* url = std::get_if<std::string>(&opened.data);
  if (url && url->starts_with(std::string(ORIGIN).append(pelu::app::SHEETS_PATH))) {
    const auto* text = std::get_if<std::string>(&loaded.data);
    const auto sheet = sheets.find(std::string_view(*url).substr(ORIGIN.size()));
    return text && sheet && pelu::pack::base64_encode(*sheet) == *text;
  }
  if (loaded.data.index() != opened.data.index()) return false;
  if (const auto* items = std::get_if<pelu::shell::Array>(&loaded.data)) {
    const auto& others = std::get<pelu::shell::Array>(opened.data);
    if (items->size() != others.size()) return false;
    for (std::size_t i = 0; i < items->size(); ++i)
      if (!served_as((*items)[i], others[i], sheets)) return false;
    return true;
  }
  if (const auto* members = std::get_if<pelu::shell::Object>(&loaded.data)) {
    const auto& others = std::get<pelu::shell::Object>(opened.data);
    if (members->size() != others.size()) return false;
    for (std::size_t i = 0; i < members->size(); ++i)
      if ((*members)[i].first != others[i].first || !served_as((*members)[i].second, others[i].second, sheets))
        return false;
    return true;
  }
  if (const auto* text = std::get_if<std::string>(&loaded.data)) return *text == std::get<std::string>(opened.data);
  if (const auto* number = std::get_if<double>(&loaded.data)) return *number == std::get<double>(opened.data);
  if (const auto* flag = std::get_if<bool>(&loaded.data)) return *flag == std::get<bool>(opened.data);
  return true;  // both null
}

void check_open(const std::string& path) {
  const Value args = pelu::shell::Object{{"path", path}};
  pelu::app::SheetStore sheets;
  const pelu::shell::Reply opened = pelu::app::open_pack_reply("pet", args, sheets);
  const pelu::shell::Reply loaded = pelu::app::load_pack_reply(args);
  // pack.open also decodes every sheet: only a sheet that will not show may part their ways, and
  // then its message is the one for the first such sheet.
  if (!opened && loaded) {
    const auto pack = pelu::pack::load_pack_from_path(path, pelu::pack::SheetForm::png);
    if (!pack || pelu::pack::undisplayable_sheet_message(*pack) != opened.error())
      fail("pack.open and load_pack_from_path disagree", opened.error());
    return;
  }
  if (opened && !loaded) fail("pack.open and load_pack_from_path disagree", loaded.error());
  if (!opened && opened.error() != loaded.error()) fail("pack.open's message differs", opened.error());
  if (opened && !served_as(*loaded, *opened, sheets)) fail("pack.open's record differs", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string from_bytes =
      reply(pelu::pack::load_pack_from_bytes(std::span(reinterpret_cast<const std::byte*>(data), size)));
  const std::string& path = file_holding(data, size);
  const std::string from_file = reply(pelu::pack::load_pack_from_path(path));
  if (from_bytes != from_file) fail("bytes and file differ", from_bytes + "\n  versus\n" + from_file);
  check_open(path);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  return pelu::fuzz::mutate_pack(data, size, max_size, seed);
}
