// pelupack-make: a character pack from what artists and users already have, a folder of frames,
// one animated image or a numbered-pose image set.
#include <cstdio>
#include <string>
#include <string_view>

#include "make_pack.hpp"
#include "pack/loader.hpp"
#include "preview.hpp"

namespace {

// Goes to stderr on a usage error and to stdout ahead of HELP. maker_test.cpp compares it word for
// word, so the two change together.
constexpr const char* USAGE =
    "usage: pelupack-make [--pixel-art | --smooth] [--preview PREVIEW] INPUT -o OUT.pelupack.zip\n";

constexpr const char* HELP =
    "\n"
    "Makes a Pelu character pack that Pelu Pet Player and pelupack-check --deep accept.\n"
    "\n"
    "INPUT is one of:\n"
    "  an animated GIF, WebP or PNG (APNG)   the pack's idle state plays it\n"
    "  a folder with idle, sleeping, walking, dragging and actions/<id>, each a folder of\n"
    "    numbered PNG frames or one animated file (idle.gif, actions/wave.webp, ...), and an\n"
    "    optional pack.json with names, playback and durations\n"
    "  a folder of numbered poses shime1.png ... shime46.png (or one with them in img/)\n"
    "\n"
    "Every sheet gets 16 frames timed from the source's delays, one scale for the whole pack, and\n"
    "the character on one baseline and centre. docs/pack-format.md (installed as\n"
    "/usr/share/doc/pelu-pet-player/pack-format.md.gz) describes the pack format, pack.json\n"
    "and the pose table.\n"
    "\n"
    "  -o OUT            write the pack to OUT; it is replaced only by a pack that loads\n"
    "  --preview PREVIEW also write what the player will show, as pelupack-check --preview\n"
    "                    does: a contact sheet (.png) or an animation (.webp)\n"
    "  --pixel-art       scale with whole source pixels (nearest neighbour), not a filter\n"
    "  --smooth          scale with a filter, also a picture that looks like pixel art\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit status: 0 when the pack (and the preview) was written, 1 otherwise, 2 on a usage error.\n";

int usage_error() {
  std::fputs(USAGE, stderr);
  std::fputs("Try 'pelupack-make --help' for more information.\n", stderr);
  return 2;
}

void say(std::FILE* stream, const std::string& line) { std::fputs(("pelupack-make: " + line + "\n").c_str(), stream); }

}  // namespace

// No work on a pack starts until the whole command line has been accepted and both input and
// output are known. Options may stand before or after the input, up to a "--".
int main(int argc, char** argv) {
  const char* input = nullptr;
  const char* out = nullptr;
  const char* preview = nullptr;
  pelu::make::MakeOptions options;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--help") {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      // Output that cannot be flushed, to a full disk for instance, turns into status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (!options_done && arg == "--version") {
      std::fputs("pelupack-make (Pelu Pet Player) " PELU_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (!options_done && arg == "--") {
      // From here on a name that starts with a dash is taken as the input.
      options_done = true;
    } else if (!options_done && arg == "-o" && i + 1 < argc && out == nullptr) {
      // Takes the next argument whatever it looks like. A second -o, or one with nothing after it,
      // misses this branch and ends in the usage error below.
      out = argv[++i];
    } else if (!options_done && arg == "--preview" && i + 1 < argc && preview == nullptr) {
      preview = argv[++i];
    } else if (!options_done && (arg == "--pixel-art" || arg == "--smooth") && !options.pixel_art) {
      // The condition asks whether a choice was made, not which one, so --pixel-art with --smooth,
      // or either of them twice, is a usage error.
      options.pixel_art = arg == "--pixel-art";
    } else if (!options_done && arg.size() > 1 && arg.starts_with('-')) {
      // A lone "-" is one character long and passes on as an input name.
      return usage_error();
    } else if (input == nullptr) {
      input = argv[i];
    } else {
      return usage_error();
    }
  }
  if (input == nullptr || out == nullptr) return usage_error();

  std::vector<std::string> warnings;
  const auto made = pelu::make::make_pack_file(input, out, options, warnings);
  // Printed before the result is looked at, as reading the source may have added warnings ahead of
  // a failure.
  for (const auto& warning : warnings) say(stderr, "警告：" + warning);
  if (!made) {
    say(stderr, made.error());
    return 1;
  }
  if (preview != nullptr) {
    // The preview is made from the pack read back from out, not from memory. If it fails the
    // status is 1, but the new pack stays where it is.
    const auto pack = pelu::pack::load_pack_from_path(out);
    const auto written = pack ? pelu::check::write_preview(preview, out, *pack) : std::unexpected(pack.error());
    if (!written) {
      say(stderr, written.error());
      return 1;
    }
  }
  return 0;
}
