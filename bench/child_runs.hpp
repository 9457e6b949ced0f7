// What the pack benchmarks share: runs in child processes of their own, so that one run's memory
// neither inflates nor hides another's peak, their medians, and writing the pack archives they load.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelu::bench {

// What a child reports back through its pipe.
struct ChildReport {
  bool ok = false;
  double seconds = 0;
  std::uint64_t output_bytes = 0;
};

struct Sample {
  bool ok = false;
  double seconds = 0;
  std::uint64_t output_bytes = 0;
  long peak_rss_kib = 0;
};

// Runs `work` in a child and takes its peak RSS from wait4, which counts that child alone.
Sample in_child(const std::function<ChildReport()>& work);

// The run of median time among `runs`, carrying the highest peak RSS of them all; nullopt when any failed.
std::optional<Sample> median_of_runs(int runs, const std::function<ChildReport()>& work);

// A new folder of its own under the system's temporary folder, named from `prefix`; nullopt when it
// cannot be made.
std::optional<std::filesystem::path> scratch_directory(const std::string& prefix);

double seconds_since(std::chrono::steady_clock::time_point start);

std::uint64_t splitmix64(std::uint64_t& state);

// Entries as given, each stored or deflated; an entry without data fails the write.
bool write_zip(const std::filesystem::path& path,
               const std::vector<std::pair<std::string, std::optional<std::string>>>& entries, bool deflate);

}  // namespace pelu::bench
