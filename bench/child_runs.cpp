/*
 * Forks a child for each benchmark run, takes its report back through a pipe and its peak memory
 * from the kernel, and reduces several runs to one sample. The work runs in a forked copy of the
 * process, so whatever it changes in memory is lost to the parent and only the ChildReport
 * returns. The remaining helpers supply those runs with a scratch folder, elapsed times,
 * repeatable noise and zip archives.
 */
#include "child_runs.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pelu::bench {

Sample in_child(const std::function<ChildReport()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const ChildReport report = work();
    const bool written = write(pipe_fds[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    // _exit skips the exit handlers and the stdio buffers copied by fork, so text the parent has
    // not flushed yet is not printed a second time.
    _exit(written && report.ok ? 0 : 1);
  }
  // The parent must drop its own write end before reading, or a child that dies without reporting
  // would leave read waiting instead of at end of file.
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

std::optional<Sample> median_of_runs(int runs, const std::function<ChildReport()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) {
    const Sample sample = in_child(work);
    if (!sample.ok) return std::nullopt;
    samples.push_back(sample);
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  // With 5 runs this is index 2, the third fastest; an even count takes the slower of the middle
  // two. Needs at least one run.
  Sample median = samples[samples.size() / 2];
  for (const auto& s : samples) median.peak_rss_kib = std::max(median.peak_rss_kib, s.peak_rss_kib);
  return median;
}

std::optional<std::filesystem::path> scratch_directory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return std::nullopt;
  }
  return pattern;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = state += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

bool write_zip(const std::filesystem::path& path,
               const std::vector<std::pair<std::string, std::optional<std::string>>>& entries, bool deflate) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& [name, data] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so the
    // entries must stay alive and unchanged until then.
    zip_source_t* source = data ? zip_source_buffer(archive, data->data(), data->size(), 0) : nullptr;
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1) != 0) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace pelu::bench
