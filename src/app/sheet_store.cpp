/*
 * Keeps the bytes of sheets under short URLs and serves them by path. publish swaps each sheet in
 * the pack for its URL and records which keys the pet's pack uses; find turns a path back into a
 * key. A sheet lives as long as some record in kept_ names its key, and the mutex guards both
 * containers.
 */
#include "app/sheet_store.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace pelu::app {
namespace {

// Counted per pet: the pack just published and the one before it.
constexpr std::size_t KEPT_GENERATIONS = 2;
constexpr std::string_view SHEET_SUFFIX = ".png";

// A whole decimal number with nothing else, and no leading zero, so that one sheet has one URL.
bool read_number(std::string_view text, std::uint64_t& number) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  // An unsigned target takes no sign, so -1 fails here, as does a number too large for 64 bits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<std::string> SheetStore::publish(std::string_view pet, pack::LoadedPack& pack) {
  // A slot's position here becomes the sheet's number in its URL, so absent state sheets leave no
  // gap.
  std::vector<std::string*> slots = {&pack.idle};
  for (auto* sheet : {&pack.sleeping, &pack.walking, &pack.dragging}) {
    if (*sheet) slots.push_back(&**sheet);
  }
  for (auto& action : pack.custom_actions) slots.push_back(&action.sprite);

  const std::scoped_lock lock(mutex_);
  const std::uint64_t generation = ++last_generation_;
  Kept kept{.pet = std::string(pet), .sheets = {}};
  for (std::size_t n = 0; n < slots.size(); ++n) {
    // Sheets added earlier in this loop are found too: if idle and sleeping are alike in
    // generation 3, both get /sheets/3/0.png.
    const auto same = std::ranges::find_if(sheets_, [&](const auto& entry) { return *entry.second == *slots[n]; });
    const Key key = same != sheets_.end() ? same->first : Key{generation, n};
    // The bytes move out here, after the comparison that needs them and before the URL takes their
    // place.
    if (same == sheets_.end()) sheets_.emplace(key, std::make_shared<const std::string>(std::move(*slots[n])));
    *slots[n] =
        "pelu://app/sheets/" + std::to_string(key.first) + "/" + std::to_string(key.second) + std::string(SHEET_SUFFIX);
    kept.sheets.push_back(key);
  }
  // The record goes in before drop_unkept runs, which would otherwise drop the sheets just added.
  kept_.push_back(std::move(kept));
  const auto same_pet = [&](const Kept& other) { return other.pet == pet; };
  // Oldest first, so the first of the pet's own is the one to go.
  if (std::ranges::count_if(kept_, same_pet) > static_cast<std::ptrdiff_t>(KEPT_GENERATIONS))
    kept_.erase(std::ranges::find_if(kept_, same_pet));
  drop_unkept();

  std::vector<std::string> likely = {pack.idle};
  for (const auto* sheet : {&pack.dragging, &pack.walking, &pack.sleeping})
    if (*sheet) likely.push_back(**sheet);
  for (const auto& action : pack.custom_actions) likely.push_back(action.sprite);
  return likely;
}

void SheetStore::forget(std::string_view pet) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(kept_, [&](const Kept& kept) { return kept.pet == pet; });
  drop_unkept();
}

// The caller holds mutex_. A sheet already given out by find stays alive through its shared
// pointer.
void SheetStore::drop_unkept() {
  std::erase_if(sheets_, [&](const auto& entry) {
    return std::ranges::none_of(
        kept_, [&](const Kept& kept) { return std::ranges::find(kept.sheets, entry.first) != kept.sheets.end(); });
  });
}

SheetStore::Sheet SheetStore::find(std::string_view path) const {
  if (!path.starts_with(SHEETS_PATH)) return nullptr;
  path.remove_prefix(SHEETS_PATH.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || !path.ends_with(SHEET_SUFFIX)) return nullptr;
  std::uint64_t number = 0;
  std::uint64_t index = 0;
  // The suffix holds no slash, so the length cannot go below zero: 3/0.png gives 7 - 1 - 1 - 4 = 1
  // digit, and an empty number is refused.
  if (!read_number(path.substr(0, slash), number) ||
      !read_number(path.substr(slash + 1, path.size() - slash - 1 - SHEET_SUFFIX.size()), index)) {
    return nullptr;
  }
  const std::scoped_lock lock(mutex_);
  const auto found = sheets_.find({number, index});
  return found == sheets_.end() ? nullptr : found->second;
}

}  // namespace pelu::app
