/*
 * Rejects a PNG that is animated or that libspng cannot decode, and applies that test to all
 * sheets of a pack in parallel. The cheap chunk scan runs before the full decode. The parallel
 * check shares two atomics, the next sheet to take and the lowest faulty index, so its answer is
 * the same whichever thread finishes first.
 */
#include "pack/still_png.hpp"

#include <spng.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "pack/png_chunks.hpp"

namespace pelu::pack {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

StillPngFault undecodable(int error) { return {false, spng_strerror(error)}; }

// A browser animates a PNG only when acTL comes before the first IDAT.
bool is_animated(std::string_view png) {
  for (const PngChunk& chunk : png_chunks(png)) {
    if (chunk.type == "IDAT") return false;
    if (chunk.type == "acTL") return true;
  }
  return false;
}

std::optional<StillPngFault> decode(std::string_view png, std::vector<std::uint8_t>* rgba) {
  const Context context(spng_ctx_new(0));
  if (!context) return StillPngFault{false, "out of memory"};
  // A lying header must not cost more than a sheet of the largest size.
  spng_set_image_limits(context.get(), SHEET_EDGE_PX, SHEET_EDGE_PX);
  // No chunk can be longer than the file that holds it, so the file's size serves as the limit.
  spng_set_chunk_limits(context.get(), png.size(), png.size());
  if (int error = spng_set_png_buffer(context.get(), png.data(), png.size())) return undecodable(error);
  spng_ihdr header{};
  if (int error = spng_get_ihdr(context.get(), &header)) return undecodable(error);
  std::size_t size = 0;
  if (int error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size)) return undecodable(error);
  if (rgba != nullptr) {
    // If decoding fails after this, the vector stays resized and may hold part of a picture; go by
    // the returned fault, not by its contents.
    rgba->resize(size);
    if (int error = spng_decode_image(context.get(), rgba->data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
      return undecodable(error);
    }
    return std::nullopt;
  }
  if (int error =
          spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
    return undecodable(error);
  }
  // One row of RGBA8: at 1024 × 1024, 4194304 / 1024 = 4096 bytes.
  std::vector<std::uint8_t> row(size / header.height);
  for (;;) {
    const int error = spng_decode_row(context.get(), row.data(), row.size());
    // The end of the image arrives as a nonzero code, so it has to be told apart before the error
    // test.
    if (error == SPNG_EOI) return std::nullopt;
    if (error != 0) return undecodable(error);
  }
}

}  // namespace

std::optional<StillPngFault> still_png_fault(std::string_view png, std::vector<std::uint8_t>* rgba) {
  if (is_animated(png)) return StillPngFault{true, {}};
  return decode(png, rgba);
}

std::optional<std::string> undisplayable_sheet_message(const LoadedPack& pack) {
  // The list points at the pack's own strings, so the pack must stay unchanged until the workers
  // are done.
  std::vector<std::pair<std::string, const std::string*>> sheets = {{"sprites/idle.png", &pack.idle}};
  const std::pair<const char*, const std::optional<std::string>*> states[] = {{"sprites/sleeping.png", &pack.sleeping},
                                                                              {"sprites/walking.png", &pack.walking},
                                                                              {"sprites/dragging.png", &pack.dragging}};
  for (const auto& [entry, sheet] : states)
    if (*sheet) sheets.emplace_back(entry, &**sheet);
  for (const auto& action : pack.custom_actions)
    sheets.emplace_back("sprites/actions/" + action.id + ".png", &action.sprite);

  // Workers skip the sheets after the first fault found so far, which no answer can name.
  std::atomic<std::size_t> next = 0;
  // The list's size stands for "no fault", being above every index.
  std::atomic<std::size_t> first_fault = sheets.size();
  const auto work = [&] {
    for (std::size_t at = next++; at < sheets.size(); at = next++) {
      // Lower indexes are still checked after a fault: if sheet 3 fails first, sheet 1 can still
      // lower the answer to 1.
      if (at > first_fault.load()) continue;
      if (!still_png_fault(*sheets[at].second)) continue;
      std::size_t known = first_fault.load();
      // A failed exchange reloads `known`, so this ends once `at` is stored or an index no higher
      // is already there.
      while (at < known && !first_fault.compare_exchange_weak(known, at)) {
      }
    }
  };
  // hardware_concurrency may return 0, hence the minimum of one. The calling thread counts too:
  // four sheets on eight cores start three more.
  const std::size_t threads = std::min<std::size_t>(sheets.size(), std::max(1u, std::thread::hardware_concurrency()));
  {
    // The jthreads join at the end of this scope, so the result is final before it is read below.
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
  }
  if (first_fault == sheets.size()) return std::nullopt;
  return "角色包的圖片無法顯示：" + sheets[first_fault].first;
}

}  // namespace pelu::pack
