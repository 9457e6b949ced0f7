// pelu-bench-loader: the loader on a maximum pack, against the machine's floor.
//
// The floor is what no loader can beat on this machine: reading the archive file and
// base64-encoding as many bytes. Every run happens in its own child process, so that one
// run's memory neither inflates nor hides another's peak.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_runs.hpp"
#include "pack/base64.hpp"
#include "pack/format.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"

namespace {

using namespace pelu::pack;
using namespace pelu::bench;
namespace fs = std::filesystem;

constexpr int RUNS = 5;
constexpr double MIB = 1024.0 * 1024.0;
constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};
constexpr const char* ACTIONS[] = {"wave", "jump", "dance", "spin"};

// A valid 1024 × 1024 PNG header followed by noise that no compressor can shrink.
std::string random_sheet(std::size_t size, std::uint64_t seed) {
  std::string sheet(size, '\0');
  // The last step copies only what is left when size is no multiple of 8: for size 20, the third
  // step starts at 16 and copies 4 bytes.
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t bits = splitmix64(seed);
    std::memcpy(sheet.data() + at, &bits, std::min<std::size_t>(8, size - at));
  }
  // The PNG signature, then an IHDR chunk of length 13 with its width and height, each big-endian
  // 0, 0, 4, 0, which is 4 × 256 = 1024. It overwrites the first 24 bytes of noise, so size must
  // be at least 24; everything from the bit depth on stays noise.
  const unsigned char header[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                    'I',  'H', 'D', 'R', 0,    0,    4,    0,    0, 0, 4, 0};
  std::memcpy(sheet.data(), header, sizeof header);
  return sheet;
}

std::string manifest_json() {
  std::string json = R"({"schema_version":"1.0","package_name":"bench","display_name":"Bench","custom_actions":[)";
  for (const char* id : ACTIONS) {
    // The text ends in an opening bracket before the first action and in a closing brace after
    // each one, so the last character tells whether a comma is due.
    if (json.back() == '}') json += ',';
    json += std::string(R"({"id":")") + id + R"(","display_name":")" + id + R"(","playback":"loop",)" +
            R"("duration_ms":1000,"sprite_path":"sprites/actions/)" + id + R"(.png"})";
  }
  return json + "]}";
}

// Holds all sheets in memory at once, about 192 MiB, until write_zip returns. The seeds run from 1
// to 4 for the states and 5 to 8 for the actions, so no two sheets share their noise.
bool write_pack(const fs::path& path, bool deflate) {
  std::vector<std::pair<std::string, std::optional<std::string>>> entries;
  entries.emplace_back("manifest.json", manifest_json());
  std::uint64_t seed = 1;
  for (const char* state : STATES) {
    entries.emplace_back(std::string("sprites/") + state + ".png", random_sheet(SHEET_MAX_BYTES, seed++));
  }
  for (const char* id : ACTIONS) {
    entries.emplace_back(std::string("sprites/actions/") + id + ".png", random_sheet(ACTION_SHEET_MAX_BYTES, seed++));
  }
  return write_zip(path, entries, deflate);
}

// Times the load together with writing the JSON reply, as run_floor times reading together with
// encoding. The clock is read before the reply is freed, so that cost stays out. The reply's size
// goes back as output_bytes, the base of the memory ratio.
ChildReport run_loader(const fs::path& path) {
  const auto start = std::chrono::steady_clock::now();
  auto pack = load_pack_from_path(path.string());
  if (!pack) {
    std::fprintf(stderr, "load failed: %s\n", pack.error().c_str());
    return {false, 0, 0};
  }
  const std::string reply = loaded_pack_json(std::move(*pack));
  return {true, seconds_since(start), reply.size()};
}

ChildReport run_floor(const fs::path& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, 0, 0};
  const std::size_t size = fs::file_size(path);
  // new char[] leaves the bytes uninitialized. Filling them with zeros first, as a vector would,
  // would add work to the floor and flatter the loader's ratio.
  std::unique_ptr<char[]> bytes(new char[size]);
  std::size_t filled = 0;
  while (filled < size) {
    // read may return fewer bytes than asked for, so the loop continues where the last call ended.
    // An error or an early end leaves filled short of size, and the run is reported as failed.
    const ssize_t got = read(fd, bytes.get() + filled, size - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  std::unique_ptr<char[]> text(new char[base64_length(filled)]);
  base64_encode_into({bytes.get(), filled}, text.get());
  return {filled == size, seconds_since(start), base64_length(filled)};
}

// Reads the file through once and drops the data, so the first timed run does not pay for the disk
// while later ones find the file cached. A file that cannot be opened is passed over here, since
// the timed runs then fail on it themselves.
void warm_page_cache(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> chunk(1 << 20);
  while (fd >= 0 && read(fd, chunk.data(), chunk.size()) > 0) {
  }
  if (fd >= 0) close(fd);
}

bool bench_case(const fs::path& dir, const char* name, bool deflate) {
  const fs::path path = dir / (std::string(name) + ".pelupack.zip");
  // Building the pack in a child keeps its sheets out of the parent, so the measured children do
  // not start with that memory.
  const auto generated = in_child([&] { return ChildReport{write_pack(path, deflate), 0, 0}; });
  if (!generated.ok) {
    std::fprintf(stderr, "%s: cannot write the maximum pack\n", name);
    return false;
  }
  warm_page_cache(path);
  const auto loader = median_of_runs(RUNS, [&] { return run_loader(path); });
  const auto floor = median_of_runs(RUNS, [&] { return run_floor(path); });
  if (!loader || !floor) {
    std::fprintf(stderr, "%s: a run failed\n", name);
    return false;
  }
  const double wall_ratio = loader->seconds / floor->seconds;
  // Peak RSS comes in KiB and the reply in bytes, hence the factor 1024. A reply of 256 MiB, the
  // base64 of 192 MiB, with a peak of 320 MiB gives 1.25, within the target.
  const double rss_ratio = loader->peak_rss_kib * 1024.0 / static_cast<double>(loader->output_bytes);
  std::printf("%s (archive %.1f MiB)\n", name, static_cast<double>(fs::file_size(path)) / MIB);
  std::printf("  loader  %7.1f ms median, peak RSS %6.1f MiB, reply %6.1f MiB\n", loader->seconds * 1e3,
              loader->peak_rss_kib / 1024.0, static_cast<double>(loader->output_bytes) / MIB);
  std::printf("  floor   %7.1f ms median, peak RSS %6.1f MiB (read the file + base64 of %.1f MiB)\n",
              floor->seconds * 1e3, floor->peak_rss_kib / 1024.0, static_cast<double>(fs::file_size(path)) / MIB);
  std::printf("  wall    %.2f x floor (target <= 2.00) %s\n", wall_ratio, wall_ratio <= 2.0 ? "met" : "MISSED");
  std::printf("  memory  %.2f x reply (target <= 1.30) %s\n", rss_ratio, rss_ratio <= 1.3 ? "met" : "MISSED");
  return true;
}

}  // namespace

int main() {
  const auto scratch = scratch_directory("pelu-bench-loader");
  if (!scratch) return 1;
  const fs::path& dir = *scratch;
  rusage self{};
  // A forked child begins with the parent's pages, so the parent's own peak is printed as the
  // baseline for the figures below.
  getrusage(RUSAGE_SELF, &self);
  std::printf("maximum pack: 4 state sheets of 32 MiB and 4 action sheets of 16 MiB, random bytes; %d runs each,\n",
              RUNS);
  std::printf("each in its own child process (parent RSS %.1f MiB at fork)\n", self.ru_maxrss / 1024.0);
  // Missed targets do not change the exit code; only a case that could not be completed does, and
  // a failed stored case skips the deflated one.
  const bool ok = bench_case(dir, "stored", false) && bench_case(dir, "deflated", true);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
