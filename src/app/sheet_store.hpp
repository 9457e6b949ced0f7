// The sheets of the packs handed to the page as short URLs of its own origin, and the bytes each URL
// names: a style engine given a URL fetches the file once, where a data URL of a big sheet would be
// parsed at every change of sheet and a base64 reply would pass a quarter of a gigabyte of text.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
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
  // fails or never comes changes nothing). Other pets' packs stay as they are. A sheet whose bytes are
  // those of one kept already (the same character on several pets) gets that one's URL, so that what
  // draws it decodes it once. Gives every sheet's URL in the order the pet most likely shows them:
  // the state sheets (idle, dragging, walking, sleeping), then the actions' in the pack's order.
  std::vector<std::string> publish(std::string_view pet, pack::LoadedPack& pack);
  // The pet is gone, and with it every sheet it was handed that no other pet has.
  void forget(std::string_view pet);

  // The sheet a request path names, or nullptr when it names none that is kept. Safe from any thread.
  Sheet find(std::string_view path) const;

 private:
  // A sheet's place in the URLs: the generation that first handed it out, and its number there.
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  struct Kept {
    std::string pet;
    std::vector<Key> sheets;  // of one pack, in the record's order
  };
  // Lets go of every sheet that no kept pack holds any more.
  void drop_unkept();

  mutable std::mutex mutex_;
  std::uint64_t last_generation_ = 0;
  std::map<Key, Sheet> sheets_;
  std::deque<Kept> kept_;  // oldest first
};

}  // namespace pelu::app
