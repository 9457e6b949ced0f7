// pelu-bench-loader: the loader on a maximum pack, against the machine's floor.
//
// The floor is what no loader can beat on this machine: reading the archive file and
// base64-encoding as many bytes. Every run happens in its own child process, so that one
// run's memory neither inflates nor hides another's peak.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/base64.hpp"
#include "pack/format.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"

namespace {

using namespace pelu::pack;
namespace fs = std::filesystem;

constexpr int RUNS = 5;
constexpr double MIB = 1024.0 * 1024.0;
constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};
constexpr const char* ACTIONS[] = {"wave", "jump", "dance", "spin"};

// A valid 1024 × 1024 PNG header followed by noise that no compressor can shrink.
std::string random_sheet(std::size_t size, std::uint64_t seed) {
  std::string sheet(size, '\0');
  std::uint64_t state = seed;
  for (std::size_t at = 0; at < size; at += 8) {
    state += 0x9E3779B97F4A7C15u;  // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    std::memcpy(sheet.data() + at, &z, std::min<std::size_t>(8, size - at));
  }
  const unsigned char header[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                    'I',  'H', 'D', 'R', 0,    0,    4,    0,    0, 0, 4, 0};
  std::memcpy(sheet.data(), header, sizeof header);
  return sheet;
}

std::string manifest_json() {
  std::string json = R"({"schema_version":"1.0","package_name":"bench","display_name":"Bench","custom_actions":[)";
  for (const char* id : ACTIONS) {
    if (json.back() == '}') json += ',';
    json += std::string(R"({"id":")") + id + R"(","display_name":")" + id + R"(","playback":"loop",)" +
            R"("duration_ms":1000,"sprite_path":"sprites/actions/)" + id + R"(.png"})";
  }
  return json + "]}";
}

bool write_pack(const fs::path& path, bool deflate) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("manifest.json", manifest_json());
  std::uint64_t seed = 1;
  for (const char* state : STATES) {
    entries.emplace_back(std::string("sprites/") + state + ".png", random_sheet(SHEET_MAX_BYTES, seed++));
  }
  for (const char* id : ACTIONS) {
    entries.emplace_back(std::string("sprites/actions/") + id + ".png", random_sheet(ACTION_SHEET_MAX_BYTES, seed++));
  }
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1) != 0) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

struct Sample {
  bool ok = false;
  double seconds = 0;
  std::uint64_t output_bytes = 0;  // the reply's length, or the floor's base64 length
  long peak_rss_kib = 0;
};

struct ChildReport {
  bool ok;
  double seconds;
  std::uint64_t output_bytes;
};

// Runs `work` in a child and takes its peak RSS from wait4, which counts that child alone.
Sample in_child(const std::function<ChildReport()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const ChildReport report = work();
    const bool written = write(pipe_fds[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(written && report.ok ? 0 : 1);
  }
  close(pipe_fds[1]);
  ChildReport report{};
  const bool got = pid > 0 && read(pipe_fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  if (pid > 0) wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {true, report.seconds, report.output_bytes, usage.ru_maxrss};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  std::unique_ptr<char[]> bytes(new char[size]);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read(fd, bytes.get() + filled, size - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  std::unique_ptr<char[]> text(new char[base64_length(filled)]);
  base64_encode_into({bytes.get(), filled}, text.get());
  return {filled == size, seconds_since(start), base64_length(filled)};
}

void warm_page_cache(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> chunk(1 << 20);
  while (fd >= 0 && read(fd, chunk.data(), chunk.size()) > 0) {
  }
  if (fd >= 0) close(fd);
}

std::optional<Sample> median_of_runs(const std::function<ChildReport()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < RUNS; ++i) {
    const Sample sample = in_child(work);
    if (!sample.ok) return std::nullopt;
    samples.push_back(sample);
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  Sample median = samples[RUNS / 2];
  for (const auto& s : samples) median.peak_rss_kib = std::max(median.peak_rss_kib, s.peak_rss_kib);
  return median;
}

bool bench_case(const fs::path& dir, const char* name, bool deflate) {
  const fs::path path = dir / (std::string(name) + ".pelupack.zip");
  const auto generated = in_child([&] { return ChildReport{write_pack(path, deflate), 0, 0}; });
  if (!generated.ok) {
    std::fprintf(stderr, "%s: cannot write the maximum pack\n", name);
    return false;
  }
  warm_page_cache(path);
  const auto loader = median_of_runs([&] { return run_loader(path); });
  const auto floor = median_of_runs([&] { return run_floor(path); });
  if (!loader || !floor) {
    std::fprintf(stderr, "%s: a run failed\n", name);
    return false;
  }
  const double wall_ratio = loader->seconds / floor->seconds;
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
  std::string pattern = (fs::temp_directory_path() / "pelu-bench-loader-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("maximum pack: 4 state sheets of 32 MiB and 4 action sheets of 16 MiB, random bytes; %d runs each,\n",
              RUNS);
  std::printf("each in its own child process (parent RSS %.1f MiB at fork)\n", self.ru_maxrss / 1024.0);
  const bool ok = bench_case(dir, "stored", false) && bench_case(dir, "deflated", true);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
