// What follows when the page's web process ends without being asked to. The page is loaded again; a
// pack is blamed for an end only while it was being taken in (loaded, then its sheets decoded) or when
// the memory watch ended the process. When the same pack is blamed for two ends in a row, the second
// soon after the page began to load, the page is loaded once more without the stored pack, and told
// why (`recovery_notice`). Other quick ends load the page again at most twice in a row; a quick end
// past that, after a load without the pack, or with no pack asked for, gives up: no loop of ends can
// go on. The pets' pages share one web process: its ends are counted once for all, and only the pet
// that asked for the blamed pack (the last one asked for) starts without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace pelu::app {

// An end this soon after the page began to load counts as the page not starting at all.
inline constexpr std::chrono::seconds QUICK_END{30};

// How long after a pack is handed out the page counts as still decoding its sheets: the page decodes
// its state sheets as the pack arrives, which takes it well under a second even for the largest pack.
inline constexpr std::chrono::seconds DECODE_WINDOW{10};

class Recovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit Recovery(Clock clock = std::chrono::steady_clock::now);

  // The page of `pet` asked for a pack; the number names the pages of that time, for the answer.
  std::uint64_t pack_requested(std::string_view pet, std::string_view path);
  // The answer to it: the pack's display name, or nullopt when the load failed. An answer for pages
  // that have since ended is no longer anyone's.
  void pack_answered(std::uint64_t page, std::string_view pet, std::string_view path,
                     std::optional<std::string_view> display_name);

  // Whether any page is taking in a pack: from a request until its answer, and for DECODE_WINDOW after
  // a pack was handed out. Safe from any thread.
  bool taking_in_pack() const;

  // The text the page of `pet` shows instead of loading its stored pack; nullopt for a start as usual.
  std::optional<std::string> notice(std::string_view pet) const;

  // true: load the page again; false: give up.
  bool page_ended(const shell::PageEnd& end);
  bool gave_up() const;

 private:
  enum class Stage { first_run, reloaded, without_pack };
  struct Pack {
    std::string pet;
    std::string path;
    std::string name;  // the display name once loaded
  };
  struct Notice {
    std::string pet;
    std::string text;
  };
  bool taking_in_pack(std::chrono::steady_clock::time_point now) const;

  Clock clock_;
  mutable std::mutex mutex_;  // the loads run on a thread of their own
  Stage stage_ = Stage::first_run;
  std::uint64_t page_ = 1;    // the pages loaded together, counted
  std::optional<Pack> pack_;  // the last one any of these pages asked for
  int loads_under_way_ = 0;   // of these pages
  std::chrono::steady_clock::time_point decoding_until_{};
  // The pet and path of the pack the last end was blamed on.
  std::optional<std::pair<std::string, std::string>> last_blamed_;
  int quick_reloads_ = 0;  // in a row, without the notice
  std::optional<Notice> notice_;
  bool gave_up_ = false;
};

// The notice for a pack whose page ended twice, for its memory or otherwise.
std::string skipped_pack_text(std::string_view name, std::string_view path, bool out_of_memory);

}  // namespace pelu::app
