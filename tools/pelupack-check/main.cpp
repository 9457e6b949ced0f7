// pelupack-check: tells pack authors what the player will say about their packs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pack/json_writer.hpp"
#include "pack/loader.hpp"

namespace {

constexpr const char* USAGE =
    "usage: pelupack-check PACK...\n"
    "       pelupack-check --json PACK\n"
    "\n"
    "Checks character packs exactly as the player loads them. Prints one line per pack,\n"
    "\"<path>: OK\" or \"<path>: <message>\"; exits 0 when every pack is valid, 1 otherwise.\n"
    "With --json, prints the loaded pack of one valid pack as compact JSON.\n";

int usage_error() {
  std::fputs(USAGE, stderr);
  return 2;
}

bool write_all(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int check_packs(const std::vector<std::string_view>& paths) {
  bool all_valid = true;
  for (const auto path : paths) {
    const auto pack = pelu::pack::load_pack_from_path(path);
    all_valid = all_valid && pack.has_value();
    std::string line(path);
    line.append(": ").append(pack ? std::string("OK") : pack.error()).push_back('\n');
    if (!write_all(stdout, line)) return 1;
  }
  return all_valid ? 0 : 1;
}

int print_json(std::string_view path) {
  auto pack = pelu::pack::load_pack_from_path(path);
  if (!pack) {
    write_all(stderr, pack.error() + "\n");
    return 1;
  }
  return write_all(stdout, pelu::pack::loaded_pack_json(std::move(*pack))) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool options_done = false;
  std::vector<std::string_view> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--json") {
      json = true;
    } else if (!options_done && arg.size() > 1 && arg.starts_with('-')) {
      return usage_error();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty() || (json && paths.size() != 1)) return usage_error();
  return json ? print_json(paths.front()) : check_packs(paths);
}
