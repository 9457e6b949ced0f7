/*
 * Checks the manifest's custom actions one by one and reads each one's sheet from the archive. The
 * cheap checks of an action's fields come before its sheet is read, and the sheet's size is added
 * to a running total before it is encoded. The first fault ends the run with its message, and the
 * actions gathered so far are dropped.
 */
#include "pack/custom_actions.hpp"

#include <limits>
#include <set>
#include <string_view>

#include "pack/entry.hpp"
#include "pack/sheet.hpp"
#include "pack/unicode.hpp"

namespace pelu::pack {
namespace {

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Takes walk-2 but not -walk or Walk: the first character must be a lower-case letter or a digit.
bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > ACTION_ID_MAX_LENGTH || !is_lower_or_digit(id.front())) return false;
  for (char c : id.substr(1)) {
    if (!is_lower_or_digit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// The limit counts scalar values, not bytes, and includes the white space around the name that is
// trimmed off later.
bool is_valid_display_name(std::string_view name) {
  return !trim_white_space(name).empty() && count_scalar_values(name) <= ACTION_NAME_MAX_CHARS;
}

// Comparing with the room left avoids the wrap itself: with a two below the maximum, b = 3 gives
// the maximum, not a small sum that would pass a limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::expected<std::vector<CustomAction>, std::string> validate_custom_actions(
    zip_t* archive, const std::vector<ManifestCustomAction>& actions, SheetForm form) {
  if (actions.size() > MAX_CUSTOM_ACTIONS) {
    return std::unexpected("自訂動作最多支援 " + std::to_string(MAX_CUSTOM_ACTIONS) + " 個");
  }
  // Views into the ids of actions, which outlive this set.
  std::set<std::string_view> seen_ids;
  std::uint64_t action_sheets_total = 0;
  std::vector<CustomAction> result;
  result.reserve(actions.size());
  for (const auto& action : actions) {
    if (!is_valid_id(action.id)) return std::unexpected("自訂動作識別碼格式不正確：" + action.id);
    if (!seen_ids.insert(action.id).second) return std::unexpected("自訂動作識別碼重複：" + action.id);
    if (!is_valid_display_name(action.display_name)) return std::unexpected("自訂動作名稱無效：" + action.id);
    if (action.playback != "loop" && action.playback != "one-shot") {
      return std::unexpected("自訂動作播放方式無效：" + action.id);
    }
    if (action.duration_ms < MIN_DURATION_MS || action.duration_ms > MAX_DURATION_MS) {
      return std::unexpected("自訂動作播放時間超出範圍：" + action.id);
    }
    // The id has passed is_valid_id, so it holds no slash or dot and the name stays within
    // sprites/actions/. The manifest's path has to equal it exactly.
    const std::string entry_name = "sprites/actions/" + action.id + ".png";
    if (action.sprite_path != entry_name) return std::unexpected("自訂動作圖片路徑不正確：" + action.id);

    auto bytes = read_pack_entry(archive, entry_name, ACTION_SHEET_MAX_BYTES);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Counts raw bytes, before base64 makes them a third longer, so the limit is the same for
    // every form.
    action_sheets_total = saturating_add(action_sheets_total, bytes->size());
    if (action_sheets_total > ACTION_SHEETS_TOTAL_MAX_BYTES) return std::unexpected("自訂動作圖片總大小超過 64 MiB");
    // As base64, the raw sheet goes as soon as its text exists.
    auto sprite = encode_sheet(std::move(*bytes), entry_name, form);
    if (!sprite) return std::unexpected(std::move(sprite.error()));

    result.push_back(CustomAction{
        .id = action.id,
        .display_name = std::string(trim_white_space(action.display_name)),
        .playback = action.playback,
        .duration_ms = action.duration_ms,
        .sprite = std::move(*sprite),
    });
  }
  return result;
}

}  // namespace pelu::pack
