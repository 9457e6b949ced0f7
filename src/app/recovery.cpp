#include "app/recovery.hpp"

namespace pelu::app {
namespace {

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

void Recovery::pack_requested(std::string_view path) {
  const std::scoped_lock lock(mutex_);
  pack_ = Pack{std::string(path), std::string(file_name(path))};
}

void Recovery::pack_loaded(std::string_view path, std::string_view display_name) {
  const std::scoped_lock lock(mutex_);
  if (pack_ && pack_->path == path) pack_->name = display_name;
}

std::optional<std::string> Recovery::notice() const {
  const std::scoped_lock lock(mutex_);
  return notice_;
}

bool Recovery::page_ended(const shell::PageEnd& end) {
  const std::scoped_lock lock(mutex_);
  const bool quick = end.run_time < QUICK_END;
  const std::optional<Pack> pack = std::exchange(pack_, std::nullopt);
  if (!quick || stage_ == Stage::first_run) {
    stage_ = Stage::reloaded;
    notice_.reset();
    return true;
  }
  if (stage_ == Stage::reloaded && pack) {
    stage_ = Stage::without_pack;
    notice_ = skipped_pack_text(pack->name, pack->path, end.out_of_memory);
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
