#include "app/pack_maker.hpp"

#include <glib.h>

#include <string>
#include <string_view>
#include <system_error>

#include "app/child_process.hpp"
#include "bridge/contract.hpp"
#include "shell/arguments.hpp"

namespace pelu::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view MESSAGE_PREFIX = "pelupack-make: ";
constexpr std::string_view PACK_SUFFIX = ".pelupack.zip";

bool taken(const fs::path& path) {
  std::error_code error;
  // A dangling link counts: writing there would write through it. So does a name that cannot be looked at.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// One message a line, as the maker says them, without the name it puts before each.
std::string maker_messages(std::string_view output) {
  std::string text;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.starts_with(MESSAGE_PREFIX)) line.remove_prefix(MESSAGE_PREFIX.size());
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  // The page gets text; bytes that are no UTF-8 would not reach it.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  text = valid;
  g_free(valid);
  return text;
}

std::string failure_text(const ChildEnd& end, std::chrono::milliseconds limit) {
  if (end.timed_out) return "pelupack-make 超過 " + std::to_string(limit.count() / 1000) + " 秒仍未完成，已停止";
  std::string text = maker_messages(end.output);
  if (!text.empty()) return text;
  return end.exited ? "pelupack-make 失敗（結束碼 " + std::to_string(end.status) + "）"
                    : "pelupack-make 意外結束（訊號 " + std::to_string(end.status) + "）";
}

}  // namespace

fs::path made_pack_path(const fs::path& folder, const fs::path& input) {
  std::string stem = input.stem().string();
  if (stem.empty()) stem = "pack";
  fs::path path = folder / (stem + std::string(PACK_SUFFIX));
  for (int n = 2; taken(path); ++n) path = folder / (stem + "-" + std::to_string(n) + std::string(PACK_SUFFIX));
  return path;
}

shell::Reply make_pack_reply(const shell::Value& args, const Places& places, std::chrono::milliseconds limit) {
  auto input = shell::string_argument(args, bridge::name_of(bridge::HostCommand::pack_make), "path");
  if (!input) return std::unexpected(input.error());
  std::error_code error;
  fs::create_directories(places.made_packs, error);
  if (error) return std::unexpected("無法建立資料夾 " + places.made_packs.string() + "：" + error.message());
  const fs::path out = made_pack_path(places.made_packs, fs::path(*input));
  // After "--" the input is a path even where it begins with "-".
  auto end = run_child({places.maker.string(), "-o", out.string(), "--", std::string(*input)}, limit);
  if (!end) return std::unexpected("無法執行 pelupack-make：" + end.error());
  if (end->timed_out || !end->exited || end->status != 0) return std::unexpected(failure_text(*end, limit));
  return out.string();
}

}  // namespace pelu::app
