// pelupack-check: tells pack authors what the player will say about their packs, and with
// --deep and --preview, what it will show of them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "deep_check.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "preview.hpp"

namespace {

constexpr const char* USAGE =
    "usage: pelupack-check PACK...\n"
    "       pelupack-check --json PACK\n"
    "       pelupack-check --deep [--json] PACK...\n"
    "       pelupack-check --preview OUT PACK\n";

// Printed right after USAGE for --help, hence the blank line it opens with; a usage error shows
// USAGE alone and points here.
constexpr const char* HELP =
    "\n"
    "Checks Pelu character packs exactly as Pelu Pet Player loads them.\n"
    "\n"
    "Without options, prints one line per pack, \"<path>: OK\" or \"<path>: <message>\" with the\n"
    "player's own message for the first fault.\n"
    "\n"
    "  --json            print the loaded pack of one valid pack as compact JSON, as the\n"
    "                    player receives it\n"
    "  --deep            after each pack's line, decode every sheet and print one line\n"
    "                    \"<path>: <sheet>: <finding>\" per finding: a sheet that does not\n"
    "                    decode or is an animated PNG (errors), a state's duration the\n"
    "                    player sets aside for its default (\"<path>: manifest.json: ...\"),\n"
    "                    fully transparent frames, frames cut off at their cell's edge,\n"
    "                    jitter between neighbouring frames of a looping sheet, bytes that\n"
    "                    change no pixel; with --json, the same findings as compact JSON\n"
    "  --preview OUT     write what the player will show of PACK: a labelled contact\n"
    "                    sheet when OUT ends in .png, an animation of every sheet at its\n"
    "                    real pace when OUT ends in .webp\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "The pack format is described in docs/pack-format.md (installed as\n"
    "/usr/share/doc/pelu-pet-player/pack-format.md.gz).\n"
    "\n"
    "Exit status: 0 when every pack loads (and, with --deep, no sheet fails to decode;\n"
    "with --preview, the preview was written), 1 otherwise, 2 on a usage error.\n";

// Goes to stderr with status 2, so a script can tell a wrong call from a pack that fails, which
// gives 1.
int usage_error() {
  std::fputs(USAGE, stderr);
  std::fputs("Try 'pelupack-check --help' for more information.\n", stderr);
  return 2;
}

// The flush makes a full disk show up here instead of at exit, when the status is already settled.
// Empty text counts as written, since zero bytes were asked for and zero went out.
bool write_all(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int check_packs(const std::vector<std::string_view>& paths) {
  bool all_valid = true;
  for (const auto path : paths) {
    const auto pack = pelu::pack::load_pack_from_path(path);
    // The pack is loaded before this line, so an earlier fault never stops later packs from being
    // checked: OK, fault, OK gives three lines and status 1.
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
    // The message goes to stderr, which leaves stdout empty rather than holding text a JSON reader
    // would choke on.
    write_all(stderr, pack.error() + "\n");
    return 1;
  }
  return write_all(stdout, pelu::pack::loaded_pack_json(std::move(*pack))) ? 0 : 1;
}

// Each pack's lines go out as soon as it is checked; the JSON waits for all of them.
int check_deep(const std::vector<std::string_view>& paths, bool json) {
  bool all_pass = true;
  std::vector<pelu::check::PackReport> reports;
  for (const auto path : paths) {
    auto report = pelu::check::deep_check(path);
    // passes() is read before the report is moved into `reports`; after the move its contents
    // can't be relied on.
    all_pass = all_pass && report.passes();
    if (json) {
      reports.push_back(std::move(report));
    } else if (!write_all(stdout, pelu::check::report_lines(report))) {
      return 1;
    }
  }
  if (json && !write_all(stdout, pelu::check::reports_json(reports))) return 1;
  return all_pass ? 0 : 1;
}

int write_preview(std::string_view out, std::string_view path) {
  const auto pack = pelu::pack::load_pack_from_path(path);
  // The pack's own fault wins: when the pack doesn't load, nothing is drawn and the ending of OUT
  // isn't even looked at.
  const auto written = pack ? pelu::check::write_preview(out, path, *pack) : std::unexpected(pack.error());
  if (!written) {
    write_all(stderr, std::string(path) + ": " + written.error() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool deep = false;
  const char* preview_out = nullptr;
  // Set by "--"; from then on each argument is a path, so "--json -- --deep" prints the JSON of a
  // pack named --deep.
  bool options_done = false;
  std::vector<std::string_view> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--help") {
      // Acts as soon as it is reached: later arguments are not looked at, while an unknown option
      // before it has already ended in a usage error.
      return write_all(stdout, std::string(USAGE) + HELP) ? 0 : 1;
    } else if (!options_done && arg == "--version") {
      return write_all(stdout, "pelupack-check (Pelu Pet Player) " PELU_VERSION "\n") ? 0 : 1;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--json") {
      json = true;
    } else if (!options_done && arg == "--deep") {
      deep = true;
    } else if (!options_done && arg == "--preview" && i + 1 < argc && preview_out == nullptr) {
      // The next argument is taken as it stands, even with a leading dash. A second --preview, or
      // one with nothing after it, misses this branch and falls to the dash test below, a usage
      // error.
      preview_out = argv[++i];
    } else if (!options_done && arg.size() > 1 && arg.starts_with('-')) {
      return usage_error();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) return usage_error();
  if (preview_out != nullptr) {
    if (json || deep || paths.size() != 1) return usage_error();
    return write_preview(preview_out, paths.front());
  }
  if (deep) return check_deep(paths, json);
  // Plain --json prints one bare document, so it takes a single pack; --deep has returned by now
  // and may combine --json with several.
  if (json && paths.size() != 1) return usage_error();
  return json ? print_json(paths.front()) : check_packs(paths);
}
