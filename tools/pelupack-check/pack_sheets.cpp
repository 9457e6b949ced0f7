/*
 * Turns a loaded pack into a flat list of what is played, then reads the images behind that list
 * from the archive on several threads. pack_sheets builds the list; for_each_sheet takes it and
 * hands each entry's bytes, or an error, to a callback. Results are matched to the list by index,
 * so its order must not change in between.
 */
#include "pack_sheets.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "pack/archive.hpp"
#include "pack/entry.hpp"

namespace pelu::check {

std::vector<PackSheet> pack_sheets(const pack::LoadedPack& pack) {
  const auto& durations = pack.durations_ms;
  const struct {
    const char* state;
    bool present;
    std::uint64_t duration_ms;
  } states[] = {
      {"idle", true, durations.idle},
      {"sleeping", pack.sleeping.has_value(), durations.sleeping},
      {"walking", pack.walking.has_value(), durations.walking},
      {"dragging", pack.dragging.has_value(), durations.dragging},
  };
  std::vector<PackSheet> sheets;
  for (const auto& state : states) {
    // The player falls back on the idle sheet with the idle cycle, never on another state's.
    sheets.push_back({state.present ? std::string("sprites/") + state.state + ".png" : "sprites/idle.png", state.state,
                      state.state, true, state.present ? state.duration_ms : durations.idle, state.present});
  }
  for (const auto& action : pack.custom_actions) {
    sheets.push_back({"sprites/actions/" + action.id + ".png", action.display_name, action.id,
                      action.playback == "loop", action.duration_ms, true});
  }
  return sheets;
}

void for_each_sheet(std::string_view path, const std::vector<PackSheet>& sheets,
                    const std::function<void(std::size_t, std::expected<std::string, std::string>)>& inspect) {
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < sheets.size(); ++i)
    if (sheets[i].own_sheet) own.push_back(i);
  // Shared by all workers: each next++ hands out a different position in `own`, so no sheet is
  // inspected twice.
  std::atomic<std::size_t> next = 0;
  const std::string file(path);
  const auto work = [&] {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto archive =
        fd >= 0 ? pack::open_archive_fd(fd) : std::unexpected(std::string("無法開啟角色包：") + std::strerror(errno));
    for (std::size_t at = next++; at < own.size(); at = next++) {
      const PackSheet& sheet = sheets[own[at]];
      // A worker that can't open the archive still takes its turns and reports the error for each,
      // so no sheet goes without a call.
      if (!archive) {
        inspect(own[at], std::unexpected(archive.error()));
        continue;
      }
      // The loader has already held every sheet to its limit; the largest one bounds this read.
      inspect(own[at], pack::read_pack_entry(archive->get(), sheet.entry, pack::SHEET_MAX_BYTES));
    }
  };
  // hardware_concurrency may give 0, hence the floor of 1. The calling thread works too: 6 sheets
  // on 4 cores start 3 extra threads.
  const std::size_t threads = std::min<std::size_t>(own.size(), std::max(1u, std::thread::hardware_concurrency()));
  // Declared last, so its threads are joined before the counter, path and lambda they use go away.
  std::vector<std::jthread> pool;
  for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
}

}  // namespace pelu::check
