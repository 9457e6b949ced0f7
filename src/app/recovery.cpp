/*
 * Decides after each end of the page's process whether to load again, and for which pet without
 * its pack. Requests and answers keep a count of loads under way and a decoding deadline;
 * page_ended reads them to place the blame, then clears them and moves the stage on. One mutex
 * guards all of this state.
 */
#include "app/recovery.hpp"

#include <utility>

namespace pelu::app {
namespace {

// Plain loads again after quick ends, in a row, before the program gives up.
constexpr int QUICK_RELOADS_MAX = 2;

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string skipped_pack_text(std::string_view name, std::string_view path, bool out_of_memory) {
  std::string text = std::string("角色包「").append(name);
  text.append(out_of_memory ? "」用掉的記憶體超過上限，畫面兩度停止" : "」載入後畫面兩度意外停止");
  return text.append("，這次啟動先不載入它。檔案：").append(path);
}

Recovery::Recovery(Clock clock) : clock_(std::move(clock)) {}

std::uint64_t Recovery::pack_requested(std::string_view pet, std::string_view path) {
  const std::scoped_lock lock(mutex_);
  pack_ = Pack{std::string(pet), std::string(path), std::string(file_name(path))};
  ++loads_under_way_;
  return page_;
}

void Recovery::pack_answered(std::uint64_t page, std::string_view pet, std::string_view path,
                             std::optional<std::string_view> display_name) {
  const std::scoped_lock lock(mutex_);
  // page_ended has already set the count to zero, so a late answer counted here would take it to
  // -1.
  if (page != page_) return;
  --loads_under_way_;
  if (!display_name) return;
  decoding_until_ = clock_() + DECODE_WINDOW;
  // Another request may have replaced pack_ meanwhile; without a match the file name stays as the
  // name.
  if (pack_ && pack_->pet == pet && pack_->path == path) pack_->name = *display_name;
}

// The caller holds mutex_, which cannot be locked twice; page_ended therefore uses this overload.
bool Recovery::taking_in_pack(std::chrono::steady_clock::time_point now) const {
  return loads_under_way_ > 0 || now < decoding_until_;
}

bool Recovery::taking_in_pack() const {
  const std::scoped_lock lock(mutex_);
  return taking_in_pack(clock_());
}

std::optional<std::string> Recovery::notice(std::string_view pet) const {
  const std::scoped_lock lock(mutex_);
  if (!notice_ || notice_->pet != pet) return std::nullopt;
  return notice_->text;
}

bool Recovery::page_ended(const shell::PageEnd& end) {
  const std::scoped_lock lock(mutex_);
  const bool quick = end.run_time < QUICK_END;
  const std::optional<Pack> pack = std::exchange(pack_, std::nullopt);
  // Has to be settled before the load count and the deadline are cleared below.
  const bool blamed = pack && (end.out_of_memory || taking_in_pack(clock_()));
  using Blame = std::pair<std::string, std::string>;
  // Replaced at every end, so an end without blame in between breaks the row.
  const std::optional<Blame> blamed_before =
      std::exchange(last_blamed_, blamed ? std::optional<Blame>(Blame{pack->pet, pack->path}) : std::nullopt);
  // The next page starts afresh; answers still to come are the ended page's.
  ++page_;
  loads_under_way_ = 0;
  decoding_until_ = {};

  // A slow end, or the very first one, clears the count and the notice, so the stored pack gets
  // another try.
  if (!quick || stage_ == Stage::first_run) {
    stage_ = Stage::reloaded;
    quick_reloads_ = 0;
    notice_.reset();
    return true;
  }
  if (stage_ == Stage::reloaded && blamed && blamed_before == Blame{pack->pet, pack->path}) {
    stage_ = Stage::without_pack;
    notice_ = Notice{pack->pet, skipped_pack_text(pack->name, pack->path, end.out_of_memory)};
    return true;
  }
  // With a pack asked for each time but never blamed, quick ends one to three reload (the count
  // goes 0, 1, 2) and the fourth gives up.
  if (stage_ == Stage::reloaded && pack && quick_reloads_ < QUICK_RELOADS_MAX) {
    ++quick_reloads_;
    notice_.reset();
    return true;
  }
  gave_up_ = true;
  return false;
}

bool Recovery::gave_up() const {
  const std::scoped_lock lock(mutex_);
  return gave_up_;
}

}  // namespace pelu::app
