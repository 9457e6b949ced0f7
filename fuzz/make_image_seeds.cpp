// Writes the seed corpora of the image decoders' fuzz targets: small animations of every kind the
// maker reads, with the operations its composer knows. Usage: pelu-fuzz-image-seeds OUT_DIR
#include <gif_lib.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "test_images.hpp"

namespace fs = std::filesystem;
using namespace pelu::make;
using namespace pelu::make::testing;

// Exits with 2 on wrong usage and 1 when a seed cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  std::vector<Image> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(breathing(24, 18, std::size_t(i), 4));
  Image corner(6, 6);
  std::copy(frames[0].rgba.begin(), frames[0].rgba.begin() + 6 * 6 * 4, corner.rgba.begin());

  std::vector<GifFrame> gif;
  // The last value runs through 0 to 3, the four GIF disposal codes, so the composer meets each of
  // them on a full frame before the small one added below.
  for (int i = 0; i < 4; ++i) gif.push_back({frames[std::size_t(i)], 0, 0, 5 * i, i % 4});
  gif.push_back({corner, 9, 3, 0, DISPOSE_PREVIOUS});
  std::vector<ApngFrame> apng;
  // The last two values cycle through 0 to 2 and 0 to 1, the ranges of APNG's dispose and blend
  // operations, giving the pairs 0 0, 1 1, 2 0 and 0 1.
  for (int i = 0; i < 4; ++i)
    apng.push_back({frames[std::size_t(i)], 0, 0, std::uint16_t(i), 30, std::uint8_t(i % 3), std::uint8_t(i % 2)});
  apng.push_back({corner, 9, 3, 1, 0, 2, 1});

  // Each outer name becomes a folder under OUT_DIR and each inner name a file in it. The still
  // entries cover input with a single frame.
  const std::pair<const char*, std::vector<std::pair<const char*, std::string>>> seeds[] = {
      {"gif", {{"four", gif_of(24, 24, gif)}, {"still", gif_of(24, 24, {{frames[0]}})}}},
      {"webp", {{"four", webp_of(frames, 80)}, {"still", webp_of({frames[0]}, 100)}}},
      {"apng", {{"five", apng_of(24, 24, apng)}, {"hidden-default", apng_of(24, 24, {apng[1], apng[2]}, true)}}},
      {"png-frame", {{"still", png_of(frames[0])}, {"corner", png_of(corner)}}},
  };
  for (const auto& [target, files] : seeds) {
    // A folder that already exists is accepted and its seeds of the same names are overwritten, so
    // the program can be run again on the same OUT_DIR.
    fs::create_directories(out / target);
    for (const auto& [name, bytes] : files) {
      std::ofstream file(out / target / name, std::ios::binary);
      file.write(bytes.data(), std::streamsize(bytes.size()));
      if (!file) return 1;
    }
  }
  return 0;
}
