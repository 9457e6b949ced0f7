// pelu-bench-make: how long pelupack-make takes to make a pack of a 100-frame 512 × 512 animated
// GIF (a figure walking across a still background, redrawn whole in every frame), and at what peak
// memory. Each run is a child process of its own.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "child_runs.hpp"
#include "make_pack.hpp"
#include "test_images.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelu::bench;
using namespace pelu::make;

constexpr int RUNS = 5;
constexpr int FRAMES = 100;
constexpr std::uint32_t EDGE = 512;
constexpr std::uint8_t GROUND[4] = {120, 90, 60, 255};

std::string walking_gif() {
  std::vector<testing::GifFrame> frames;
  for (int i = 0; i < FRAMES; ++i) {
    const double phase = 2 * M_PI * i / FRAMES;
    Image image = testing::figure(EDGE, EDGE, 380, 60 * std::sin(phase), 20 + 10 * std::abs(std::sin(4 * phase)));
    // A ground strip, so every frame has pixels from edge to edge.
    for (std::uint32_t y = EDGE - 16; y < EDGE; ++y)
      for (std::uint32_t x = 0; x < EDGE; ++x) std::copy_n(GROUND, 4, image.pixel(x, y));
    frames.push_back({std::move(image), 0, 0, 4, 1});
  }
  return testing::gif_of(EDGE, EDGE, frames);
}

}  // namespace

int main() {
  const auto scratch = scratch_directory("pelu-bench-make");
  if (!scratch) return 1;
  const fs::path gif = *scratch / "walking.gif";
  std::ofstream(gif, std::ios::binary) << walking_gif();
  const fs::path out = *scratch / "walking.pelupack.zip";
  const auto made = median_of_runs(RUNS, [&] {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> warnings;
    const bool ok = make_pack_file(gif, out, {}, warnings).has_value();
    return ChildReport{ok, seconds_since(start), ok ? fs::file_size(out) : 0};
  });
  fs::remove_all(*scratch);
  if (!made) {
    std::fprintf(stderr, "pelupack-make: a run failed\n");
    return 1;
  }
  std::printf("pelupack-make of a %d-frame %u x %u GIF (%d runs, each in its own child process)\n", FRAMES, EDGE, EDGE,
              RUNS);
  std::printf("  %7.1f ms median (target well under 1000), peak RSS %6.1f MiB, pack %.1f KiB\n", made->seconds * 1e3,
              made->peak_rss_kib / 1024.0, made->output_bytes / 1024.0);
  return 0;
}
