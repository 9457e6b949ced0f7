// pelu-bench-deep-check: the checker's --deep against the loader alone, on the pack that costs
// --deep the most: every sheet the format allows, each as large as allowed and fully decodable.
//
// 4 state sheets of 32 MiB (16-bit noise, so the 8-bit estimate runs too, padded with a text
// chunk) and 20 action sheets of 3.2 MiB (64 MiB together; 8-bit, half noise). Each run is a
// child process of its own, so one run's memory neither inflates nor hides another's peak.
#include <spng.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_runs.hpp"
#include "deep_check.hpp"
#include "pack/format.hpp"
#include "pack/loader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelu::bench;
using pelu::pack::ACTION_SHEETS_TOTAL_MAX_BYTES;
using pelu::pack::MAX_CUSTOM_ACTIONS;
using pelu::pack::SHEET_MAX_BYTES;

constexpr int RUNS = 5;
constexpr double MIB = 1024.0 * 1024.0;
// Integer division rounds down, so the sheets together stay within the total: 64 MiB over 20
// sheets gives 3355443 bytes each, 4 bytes under the limit in sum.
constexpr std::uint64_t ACTION_SHEET_BYTES = ACTION_SHEETS_TOTAL_MAX_BYTES / MAX_CUSTOM_ACTIONS;
constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};

// Encodes 1024 × 1024 RGBA samples as a PNG in memory, with a text chunk of text_bytes characters
// unless that is 0. The samples must fill the whole image at the given bit depth: 8 MiB at 16
// bits, 4 MiB at 8.
std::optional<std::string> encode(const std::vector<std::uint8_t>& samples, int bit_depth, std::size_t text_bytes) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_ihdr header{};
  header.width = 1024;
  header.height = 1024;
  header.bit_depth = std::uint8_t(bit_depth);
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(context.get(), &header);
  std::string text(text_bytes, 'x');
  spng_text chunk{};
  if (text_bytes > 0) {
    std::strcpy(chunk.keyword, "Comment");
    // This chunk type is stored uncompressed, so each character adds exactly one byte to the file.
    // sheet_of_size relies on that to hit its target.
    chunk.type = SPNG_TEXT;
    chunk.length = text.size();
    chunk.text = text.data();
    spng_set_text(context.get(), &chunk, 1);
  }
  if (spng_encode_image(context.get(), samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    return std::nullopt;
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr) return std::nullopt;
  std::string png(static_cast<const char*>(buffer), size);
  // The encoder hands over ownership of its buffer, which comes from malloc, so it is freed here
  // once copied.
  std::free(buffer);
  return png;
}

// Noise over the first `noise_rows` rows, transparent below, then a text chunk that brings the
// file up to `size` bytes.
std::optional<std::string> sheet_of_size(std::uint64_t size, int bit_depth, int noise_rows, std::uint64_t seed) {
  // 8192 bytes at 16 bits and 4096 at 8. Both are multiples of 8, so the noise loop's 8-byte
  // writes end exactly at a row's end. noise_rows must not exceed 1024.
  const std::size_t row_bytes = 1024 * 4 * (bit_depth / 8);
  std::vector<std::uint8_t> samples(row_bytes * 1024, 0);
  for (std::size_t at = 0; at < row_bytes * noise_rows; at += 8) {
    const std::uint64_t bits = splitmix64(seed);
    std::memcpy(samples.data() + at, &bits, 8);
  }
  // The compressed size is not known beforehand, so a first encoding without text measures it and
  // a second one adds the padding.
  const auto bare = encode(samples, bit_depth, 0);
  // A PNG chunk spends 12 bytes on its length, type and checksum. The keyword takes 7 more and its
  // terminating zero 1, which sizeof counts, so 20 in all.
  constexpr std::size_t TEXT_CHUNK_OVERHEAD = 12 + sizeof("Comment");
  // The check also keeps the unsigned subtraction below from wrapping around. The nullopt travels
  // on as an entry without data, which makes write_zip fail.
  if (!bare || bare->size() + TEXT_CHUNK_OVERHEAD > size) return std::nullopt;
  return encode(samples, bit_depth, size - bare->size() - TEXT_CHUNK_OVERHEAD);
}

// Declares the actions a0, a1 and so on up to the format's maximum. The sprite paths must match
// the entry names that write_pack gives its action sheets.
std::string manifest_json() {
  std::string json = R"({"schema_version":"1.0","package_name":"bench","custom_actions":[)";
  for (std::size_t i = 0; i < MAX_CUSTOM_ACTIONS; ++i) {
    std::string id = "a";
    id += std::to_string(i);
    json.append(i > 0 ? "," : "").append(R"({"id":")").append(id).append(R"(","display_name":")").append(id);
    json.append(R"(","playback":"loop","duration_ms":1000,"sprite_path":"sprites/actions/)")
        .append(id)
        .append(R"(.png"})");
  }
  return json + "]}";
}

bool write_pack(const fs::path& path, bool deflate) {
  std::vector<std::pair<std::string, std::optional<std::string>>> entries;
  entries.emplace_back("manifest.json", manifest_json());
  // sheet_of_size takes its seed by value, so this increment is what gives each sheet noise of its
  // own, and the same noise for the stored and the deflated pack.
  std::uint64_t seed = 1;
  for (const char* state : STATES) {
    entries.emplace_back(std::string("sprites/") + state + ".png", sheet_of_size(SHEET_MAX_BYTES, 16, 1024, seed++));
  }
  for (std::size_t i = 0; i < MAX_CUSTOM_ACTIONS; ++i) {
    entries.emplace_back("sprites/actions/a" + std::to_string(i) + ".png",
                         sheet_of_size(ACTION_SHEET_BYTES, 8, 512, seed++));
  }
  return write_zip(path, entries, deflate);
}

// Returns false only when the pack cannot be written or a run fails. A missed target is printed
// but still counts as a completed case.
bool bench_case(const fs::path& dir, const char* name, bool deflate) {
  const fs::path path = dir / (std::string(name) + ".pelupack.zip");
  // The pack is built in a child as well, so its roughly 192 MiB of sheets never enter the parent,
  // whose memory later forks start from.
  if (!in_child([&] { return ChildReport{write_pack(path, deflate)}; }).ok) {
    std::fprintf(stderr, "%s: cannot write the pack\n", name);
    return false;
  }
  // Runs inside the child, so the clock covers the work alone and not the fork or the wait. A
  // false result makes median_of_runs give up on the whole series.
  const auto timed = [](const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    return ChildReport{ok, seconds_since(start)};
  };
  const auto loader = median_of_runs(
      RUNS, [&] { return timed([&] { return pelu::pack::load_pack_from_path(path.string()).has_value(); }); });
  const auto deep = median_of_runs(RUNS, [&] {
    // Noise is no character: every sheet has findings, but none is an error.
    return timed([&] { return pelu::check::deep_check(path.string()).passes(); });
  });
  if (!loader || !deep) {
    std::fprintf(stderr, "%s: a run failed\n", name);
    return false;
  }
  // A loader median of 100 ms and a deep median of 250 ms give 2.50, which meets the target.
  const double ratio = deep->seconds / loader->seconds;
  std::printf("%s (archive %.1f MiB)\n", name, static_cast<double>(fs::file_size(path)) / MIB);
  std::printf("  loader  %7.1f ms median, peak RSS %6.1f MiB\n", loader->seconds * 1e3, loader->peak_rss_kib / 1024.0);
  std::printf("  --deep  %7.1f ms median, peak RSS %6.1f MiB (the loader, then every sheet decoded)\n",
              deep->seconds * 1e3, deep->peak_rss_kib / 1024.0);
  std::printf("  wall    %.2f x loader (target <= 3.00) %s\n", ratio, ratio <= 3.0 ? "met" : "MISSED");
  return true;
}

}  // namespace

int main() {
  const auto scratch = scratch_directory("pelu-bench-deep-check");
  if (!scratch) return 1;
  const fs::path& dir = *scratch;
  std::printf("pack: 4 state sheets of 32 MiB (16-bit noise and a text chunk), %zu action sheets of %.1f MiB\n",
              MAX_CUSTOM_ACTIONS, ACTION_SHEET_BYTES / MIB);
  std::printf("(8-bit, half noise); %d runs each, each in its own child process; %u hardware threads\n", RUNS,
              std::thread::hardware_concurrency());
  // A failure in the stored case skips the deflated one, but the scratch folder is removed either
  // way.
  const bool ok = bench_case(dir, "stored", false) && bench_case(dir, "deflated", true);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
