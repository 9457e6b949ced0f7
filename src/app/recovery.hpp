// What follows when the page's web process ends without being asked to. The first time, the page is
// loaded again; when it ends again soon after while a pack was loading, it is loaded once more
// without the stored pack, and told why (`recovery_notice`); when even that ends soon, the program
// gives up. Each step needs a quicker end than the last left behind, so no loop of ends can go on.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace pelu::app {

// An end this soon after the page began to load counts as the page not starting at all.
inline constexpr std::chrono::seconds QUICK_END{30};

class Recovery {
 public:
  // The page of this run asked for a pack, and got it under that name.
  void pack_requested(std::string_view path);
  void pack_loaded(std::string_view path, std::string_view display_name);

  // The text the page shows instead of loading its stored pack; nullopt for a start as usual.
  std::optional<std::string> notice() const;

  // true: load the page again; false: give up.
  bool page_ended(const shell::PageEnd& end);
  bool gave_up() const;

 private:
  enum class Stage { first_run, reloaded, without_pack };
  struct Pack {
    std::string path;
    std::string name;  // the display name once loaded
  };

  mutable std::mutex mutex_;  // the loads run on a thread of their own
  Stage stage_ = Stage::first_run;
  std::optional<Pack> pack_;  // the last one this run asked for
  std::optional<std::string> notice_;
  bool gave_up_ = false;
};

// The notice for a pack whose page ended twice, for its memory or otherwise.
std::string skipped_pack_text(std::string_view name, std::string_view path, bool out_of_memory);

}  // namespace pelu::app
