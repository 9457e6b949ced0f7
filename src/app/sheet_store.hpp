// The sheets of the packs handed to the page as short URLs of its own origin, and the bytes each URL
// names: a style engine given a URL fetches the file once, where a data URL of a big sheet would be
// parsed at every change of sheet and a base64 reply would pass a quarter of a gigabyte of text.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pack/format.hpp"

namespace pelu::app {

// The path the sheets are served under, on the page's origin.
inline constexpr std::string_view SHEETS_PATH = "/sheets/";

class SheetStore {
 public:
  using Sheet = std::shared_ptr<const std::string>;

  // Takes the PNG bytes of every sheet of `pack`, which the page of `pet` asked for, and puts in their
  // place the URL that serves them, `pelu://app/sheets/<generation>/<n>.png`. A page shows the pack of
  // the last reply it got, so this pack's sheets are kept with those of the pet's pack before it, which
  // its page may still be showing while this reply is on its way; the pet's older packs' go (a load that
  // fails or never comes changes nothing). Other pets' packs stay as they are.
  // Gives every sheet's URL in the order the pet most likely shows them: the state sheets (idle,
  // dragging, walking, sleeping), then the actions' in the pack's order.
  std::vector<std::string> publish(std::string_view pet, pack::LoadedPack& pack);
  // The pet is gone, and with it every sheet it was handed.
  void forget(std::string_view pet);

  // The sheet a request path names, or nullptr when it names none that is kept. Safe from any thread.
  Sheet find(std::string_view path) const;

 private:
  struct Generation {
    std::string pet;
    std::uint64_t number = 0;
    std::vector<Sheet> sheets;
  };

  mutable std::mutex mutex_;
  std::uint64_t last_generation_ = 0;
  std::deque<Generation> kept_;
};

}  // namespace pelu::app
