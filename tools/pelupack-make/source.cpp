#include "source.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "decode.hpp"
#include "pack/format.hpp"

namespace pelu::make {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};
constexpr const char* ANIMATED_EXTENSIONS[] = {".gif", ".webp", ".png", ".apng"};

std::string shown(const fs::path& path) { return path.string(); }

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return std::unexpected("無法讀取 " + shown(path) + "：" + error.message());
  if (size > INPUT_MAX_BYTES) return std::unexpected(shown(path) + "：檔案超過 256 MiB");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), std::streamsize(size));
  if (!in) return std::unexpected("無法讀取 " + shown(path));
  return bytes;
}

std::expected<Animation, std::string> read_image(const fs::path& path, const Limits& limits) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto animation = decode_image(*bytes, limits);
  if (!animation) return std::unexpected(shown(path) + "：" + animation.error());
  return animation;
}

bool hidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

// The number a frame's file name ends in, before its extension: 7 for walk_007.png.
std::optional<std::uint64_t> frame_number(const fs::path& path) {
  const std::string stem = path.stem().string();
  const auto last = stem.find_last_of("0123456789");
  if (last == std::string::npos) return std::nullopt;
  auto first = last;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(stem[first - 1]))) --first;
  if (last - first >= 18) return std::nullopt;
  return std::stoull(stem.substr(first, last - first + 1));
}

std::expected<Animation, std::string> read_numbered_frames(const fs::path& folder, const Limits& limits) {
  std::map<std::uint64_t, fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const fs::path& path = entry.path();
    if (hidden(path) || !entry.is_regular_file() || path.extension() != ".png") continue;
    const auto number = frame_number(path);
    if (!number) return std::unexpected(shown(path) + "：檔名裡沒有畫格編號");
    const auto [at, added] = files.emplace(*number, path);
    if (!added) return std::unexpected(shown(at->second) + " 和 " + shown(path) + " 的畫格編號相同");
  }
  if (error) return std::unexpected("無法讀取 " + shown(folder) + "：" + error.message());
  if (files.empty()) return std::unexpected(shown(folder) + " 裡沒有編號的 PNG 畫格");
  if (files.size() > limits.max_frames) {
    return std::unexpected(shown(folder) + "：畫格超過上限 " + std::to_string(limits.max_frames) + " 格");
  }
  Animation animation;
  std::uint64_t pixels = 0;
  for (const auto& [number, path] : files) {
    auto frame = read_image(path, limits);
    if (!frame) return std::unexpected(frame.error());
    if (frame->frames.size() != 1) return std::unexpected(shown(path) + "：編號畫格須是靜態 PNG");
    Image& image = frame->frames.front().image;
    if (!animation.frames.empty() && (image.width != animation.frames.front().image.width ||
                                      image.height != animation.frames.front().image.height)) {
      const Image& first = animation.frames.front().image;
      return std::unexpected(shown(path) + "：尺寸 " + std::to_string(image.width) + " × " +
                             std::to_string(image.height) + " 和第一格的 " + std::to_string(first.width) + " × " +
                             std::to_string(first.height) + " 不同");
    }
    pixels += std::uint64_t(image.width) * image.height;
    if (pixels > limits.max_total_pixels) {
      return std::unexpected(shown(folder) + "：全部畫格的像素超過上限 " + std::to_string(limits.max_total_pixels) +
                             " 個");
    }
    animation.frames.push_back({std::move(image), 1});
  }
  return animation;
}

// A state or action is a folder of numbered frames or one image file beside it; at most one of them.
std::expected<std::optional<SheetSource>, std::string> find_sheet(const fs::path& folder, const std::string& name,
                                                                  bool action, const Limits& limits) {
  std::vector<fs::path> found;
  if (fs::is_directory(folder / name)) found.push_back(folder / name);
  for (const char* extension : ANIMATED_EXTENSIONS)
    if (fs::is_regular_file(folder / (name + extension))) found.push_back(folder / (name + extension));
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) {
    return std::unexpected(shown(folder) + "：" + name + " 有不只一份（" + shown(found[0].filename()) + "、" +
                           shown(found[1].filename()) + "），只能留一份");
  }
  auto animation = fs::is_directory(found[0]) ? read_numbered_frames(found[0], limits) : read_image(found[0], limits);
  if (!animation) return std::unexpected(animation.error());
  SheetSource sheet{name, action, shown(found[0]), std::move(*animation), std::nullopt, "", "loop"};
  return sheet;
}

std::string text_member(const Json& object, const char* key, const std::string& where) {
  const auto& value = object.at(key);
  if (!value.is_string()) throw std::invalid_argument("pack.json 的 " + where + key + " 須為文字");
  return value.get<std::string>();
}

std::uint64_t duration_member(const Json& value, const std::string& where) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < pack::MIN_DURATION_MS ||
      value.get<std::uint64_t>() > pack::MAX_DURATION_MS) {
    throw std::invalid_argument("pack.json 的 " + where + " 須為 250 到 60000 之間的整數（毫秒）");
  }
  return value.get<std::uint64_t>();
}

void only_keys(const Json& object, std::initializer_list<const char*> keys, const std::string& where) {
  if (!object.is_object())
    throw std::invalid_argument("pack.json 的 " + (where.empty() ? "內容" : where) + " 須為物件");
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(keys, key) == keys.end())
      throw std::invalid_argument("pack.json 有不認得的欄位：" + where + (where.empty() ? "" : ".") + key);
  }
}

// What pack.json says, put on the sheets it names; every field is optional.
std::expected<void, std::string> apply_pack_json(const fs::path& folder, PackSource& pack) {
  const fs::path path = folder / "pack.json";
  if (!fs::exists(path)) return {};
  auto text = read_file(path);
  if (!text) return std::unexpected(text.error());
  try {
    const Json json = Json::parse(*text);
    only_keys(json, {"display_name", "package_name", "durations_ms", "actions"}, "");
    if (json.contains("display_name")) pack.display_name = text_member(json, "display_name", "");
    if (json.contains("package_name")) pack.package_name = text_member(json, "package_name", "");
    const auto sheet_named = [&](const std::string& name, bool action) -> SheetSource* {
      for (auto& sheet : pack.sheets)
        if (sheet.name == name && sheet.action == action) return &sheet;
      return nullptr;
    };
    if (json.contains("durations_ms")) {
      const Json& durations = json["durations_ms"];
      only_keys(durations, {"idle", "sleeping", "walking", "dragging"}, "durations_ms");
      for (const auto& [state, value] : durations.items()) {
        const auto ms = duration_member(value, "durations_ms." + state);
        if (SheetSource* sheet = sheet_named(state, false)) sheet->duration_ms = ms;
      }
    }
    if (json.contains("actions")) {
      const Json& actions = json["actions"];
      if (!actions.is_object()) throw std::invalid_argument("pack.json 的 actions 須為物件");
      for (const auto& [id, fields] : actions.items()) {
        const std::string where = "actions." + id;
        SheetSource* sheet = sheet_named(id, true);
        if (sheet == nullptr)
          throw std::invalid_argument("pack.json 的 " + where + " 沒有對應的 actions/" + id + " 圖");
        only_keys(fields, {"display_name", "playback", "duration_ms"}, where);
        if (fields.contains("display_name")) sheet->display_name = text_member(fields, "display_name", where + ".");
        if (fields.contains("playback")) {
          sheet->playback = text_member(fields, "playback", where + ".");
          if (sheet->playback != "loop" && sheet->playback != "one-shot")
            throw std::invalid_argument("pack.json 的 " + where + ".playback 須為 \"loop\" 或 \"one-shot\"");
        }
        if (fields.contains("duration_ms"))
          sheet->duration_ms = duration_member(fields["duration_ms"], where + ".duration_ms");
      }
      // The actions in the order pack.json lists them, the others after them by name.
      const auto first_action = std::ranges::find_if(pack.sheets, &SheetSource::action);
      const auto rank = [&](const SheetSource& sheet) {
        std::size_t at = 0;
        for (const auto& [id, fields] : actions.items()) {
          if (id == sheet.name) return at;
          ++at;
        }
        return at;
      };
      std::stable_sort(first_action, pack.sheets.end(),
                       [&](const SheetSource& a, const SheetSource& b) { return rank(a) < rank(b); });
    }
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("pack.json 格式錯誤：") + e.what());
  } catch (const std::invalid_argument& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

std::expected<PackSource, std::string> read_frame_folder(const fs::path& folder, const std::string& name,
                                                         const Limits& limits) {
  PackSource pack{name, package_name_from(name), {}};
  for (const char* state : STATES) {
    auto sheet = find_sheet(folder, state, false, limits);
    if (!sheet) return std::unexpected(sheet.error());
    if (*sheet) pack.sheets.push_back(std::move(**sheet));
  }
  if (pack.sheets.empty() || pack.sheets.front().name != "idle") {
    return std::unexpected(
        shown(folder) +
        " 裡沒有 idle：須有 idle 資料夾（編號的 PNG 畫格）或 idle.gif、idle.webp、idle.png，或 shime1.png");
  }
  const fs::path actions = folder / "actions";
  if (fs::is_directory(actions)) {
    std::set<std::string> ids;
    for (const auto& entry : fs::directory_iterator(actions)) {
      const fs::path& path = entry.path();
      if (hidden(path)) continue;
      if (entry.is_directory()) ids.insert(path.filename().string());
      if (entry.is_regular_file() &&
          std::ranges::find(ANIMATED_EXTENSIONS, path.extension().string()) != std::end(ANIMATED_EXTENSIONS))
        ids.insert(path.stem().string());
    }
    if (ids.size() > pack::MAX_CUSTOM_ACTIONS) return std::unexpected(std::string("自訂動作最多支援 20 個"));
    for (const auto& id : ids) {
      auto sheet = find_sheet(actions, id, true, limits);
      if (!sheet) return std::unexpected(sheet.error());
      if (*sheet) pack.sheets.push_back(std::move(**sheet));
    }
  }
  if (auto applied = apply_pack_json(folder, pack); !applied) return std::unexpected(applied.error());
  return pack;
}

// `folder` holds the poses, `input` (the same folder, or the one above its img/) pack.json.
std::expected<PackSource, std::string> read_image_set(const fs::path& input, const fs::path& folder,
                                                      const std::string& name, const Limits& limits,
                                                      std::vector<std::string>& warnings) {
  PackSource pack{name, package_name_from(name), {}};
  std::map<int, Image> poses;
  for (const PoseSheet& sheet : pose_sheets()) {
    Animation animation;
    std::optional<int> missing;
    for (const int pose : sheet.poses) {
      if (!poses.contains(pose)) {
        const fs::path path = folder / ("shime" + std::to_string(pose) + ".png");
        if (!fs::is_regular_file(path)) {
          missing = pose;
          break;
        }
        auto image = read_image(path, limits);
        if (!image) return std::unexpected(image.error());
        poses.emplace(pose, std::move(image->frames.front().image));
      }
      animation.frames.push_back({poses.at(pose), 1});
    }
    if (missing) {
      const std::string what = "shime" + std::to_string(*missing) + ".png";
      if (std::string_view(sheet.name) == "idle") return std::unexpected(shown(folder) + " 裡沒有 " + what);
      warnings.push_back(shown(folder) + " 裡沒有 " + what + "，不做 " + (sheet.action ? "自訂動作 " : "") +
                         sheet.name);
      continue;
    }
    pack.sheets.push_back({sheet.name, sheet.action, shown(folder), std::move(animation), sheet.duration_ms,
                           sheet.display_name, sheet.playback});
  }
  if (auto applied = apply_pack_json(input, pack); !applied) return std::unexpected(applied.error());
  return pack;
}

}  // namespace

const std::vector<PoseSheet>& pose_sheets() {
  static const std::vector<PoseSheet> sheets = {
      {"idle", false, "", "loop", 3000, {1}},           {"walking", false, "", "loop", 1200, {1, 2, 1, 3}},
      {"sleeping", false, "", "loop", 5000, {21}},      {"dragging", false, "", "loop", 1200, {5, 6, 5, 7}},
      {"sit", true, "坐下", "loop", 3000, {11}},        {"fall", true, "跌下來", "one-shot", 1000, {4}},
      {"jump", true, "跳起來", "one-shot", 1000, {22}},
  };
  return sheets;
}

std::string package_name_from(std::string_view text) {
  std::string name;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      name.push_back(char(c - 'A' + 'a'));
    } else if (!name.empty() && name.back() != '-') {
      name.push_back('-');
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "pack" : name;
}

std::expected<PackSource, std::string> read_source(const fs::path& input, const Limits& limits,
                                                   std::vector<std::string>& warnings) {
  std::error_code error;
  const auto status = fs::status(input, error);
  if (error || !fs::exists(status)) return std::unexpected("找不到 " + shown(input));
  // A folder named like "cat/" names the folder cat.
  const fs::path named = input.filename().empty() ? input.parent_path() : input;
  if (fs::is_regular_file(status)) {
    auto animation = read_image(input, limits);
    if (!animation) return std::unexpected(animation.error());
    const std::string stem = named.stem().string();
    PackSource pack{stem, package_name_from(stem), {}};
    pack.sheets.push_back({"idle", false, shown(input), std::move(*animation), std::nullopt, "", "loop"});
    return pack;
  }
  if (!fs::is_directory(status)) return std::unexpected(shown(input) + " 不是檔案或資料夾");
  const std::string name = named.filename().string();
  if (fs::is_regular_file(input / "shime1.png")) return read_image_set(input, input, name, limits, warnings);
  if (fs::is_regular_file(input / "img" / "shime1.png")) {
    return read_image_set(input, input / "img", name, limits, warnings);
  }
  return read_frame_folder(input, name, limits);
}

}  // namespace pelu::make
