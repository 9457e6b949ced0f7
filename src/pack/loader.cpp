/*
 * Turns a pack archive, given as a path or as bytes in memory, into a LoadedPack. Both entry
 * points only open the archive and then share load_pack_from_archive, which reads and checks the
 * manifest before it touches a sheet. Sheets, custom actions and durations follow in that order,
 * and the first failure ends the load with its message. Nothing partial is returned, and no state
 * is kept between calls.
 */
#include "pack/loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/archive.hpp"
#include "pack/custom_actions.hpp"
#include "pack/entry.hpp"
#include "pack/manifest.hpp"
#include "pack/sheet.hpp"
#include "pack/unicode.hpp"

namespace pelu::pack {
namespace {

// Shared by the blank path, the path with a NUL, the missing file and the one that is not a
// regular file. A failing open reports the system's reason instead.
constexpr const char* PACK_NOT_FOUND = "找不到 PeluPack 檔案，請重新匯入。";

// The ranges are plain ASCII, independent of locale: "cat_2-b" passes, while "Cat" fails at its
// first letter and any UTF-8 multibyte character at its first byte.
bool is_valid_package_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// As base64, the raw bytes live only inside this call, so they go as soon as the text exists.
std::expected<std::string, std::string> load_sheet(zip_t* archive, std::string_view name, SheetForm form) {
  auto bytes = read_pack_entry(archive, name, SHEET_MAX_BYTES);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return encode_sheet(std::move(*bytes), name, form);
}

std::expected<std::optional<std::string>, std::string> load_optional_sheet(zip_t* archive, std::string_view name,
                                                                           SheetForm form) {
  auto bytes = read_optional_pack_entry(archive, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // An absent entry is a success holding an empty optional, kept apart from a sheet that exists
  // but cannot be read or encoded.
  if (!*bytes) return std::optional<std::string>();
  auto text = encode_sheet(std::move(**bytes), name, form);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

std::expected<LoadedPack, std::string> load_pack_from_archive(zip_t* archive, SheetForm form) {
  auto manifest_bytes = read_pack_entry(archive, "manifest.json", MANIFEST_MAX_BYTES);
  if (!manifest_bytes) return std::unexpected(std::move(manifest_bytes.error()));
  auto manifest = read_manifest(*manifest_bytes);
  if (!manifest) return std::unexpected("manifest.json 格式錯誤：" + manifest.error());
  // Frees up to 1 MiB before the sheets are loaded; clear() would keep the capacity. The manifest
  // owns its strings, so nothing refers to these bytes.
  std::string().swap(*manifest_bytes);
  // The dot matters: "1.0" and "1.12" pass, "10.0" and a bare "1" do not.
  if (!manifest->schema_version.starts_with("1.")) {
    return std::unexpected("目前只支援 PeluPack 1.x，這份角色包是 " + manifest->schema_version);
  }
  if (!is_valid_package_name(manifest->package_name)) {
    return std::unexpected("角色包 package_name 只能使用小寫英文字母、數字、底線和連字號");
  }

  LoadedPack pack;
  auto idle = load_sheet(archive, "sprites/idle.png", form);
  if (!idle) return std::unexpected(std::move(idle.error()));
  pack.idle = std::move(*idle);
  // The table points into pack, so pack must stay where it is until the loop ends. Its order
  // decides which faulty sheet is reported first.
  const std::pair<const char*, std::optional<std::string>*> optional_sheets[] = {
      {"sprites/sleeping.png", &pack.sleeping},
      {"sprites/walking.png", &pack.walking},
      {"sprites/dragging.png", &pack.dragging},
  };
  for (const auto& [name, sheet] : optional_sheets) {
    auto text = load_optional_sheet(archive, name, form);
    if (!text) return std::unexpected(std::move(text.error()));
    *sheet = std::move(*text);
  }

  auto actions = validate_custom_actions(archive, manifest->custom_actions, form);
  if (!actions) return std::unexpected(std::move(actions.error()));
  pack.custom_actions = std::move(*actions);

  // A default-made StateDurations is the one source of the fallback values, for example 3000 ms
  // for idle.
  const StateDurations defaults;
  pack.durations_ms = {
      .idle = state_duration(*manifest, "idle", defaults.idle),
      .sleeping = state_duration(*manifest, "sleeping", defaults.sleeping),
      .walking = state_duration(*manifest, "walking", defaults.walking),
      .dragging = state_duration(*manifest, "dragging", defaults.dragging),
  };
  // A name of white space alone gives way to the package name, while any other is kept untrimmed.
  // This has to run before package_name is moved out below.
  pack.display_name =
      trim_white_space(manifest->display_name).empty() ? manifest->package_name : manifest->display_name;
  pack.package_name = std::move(manifest->package_name);
  return pack;
}

}  // namespace

// Both limits are inclusive: 250 and 60000 are kept, 249 and 60001 give the default. A value out
// of range is neither clamped nor reported as an error.
std::uint64_t state_duration(const Manifest& manifest, std::string_view state, std::uint64_t default_ms) {
  const auto found = manifest.loop_durations_ms.find(std::string(state));
  if (found == manifest.loop_durations_ms.end()) return default_ms;
  const std::uint64_t value = found->second;
  return value >= MIN_DURATION_MS && value <= MAX_DURATION_MS ? value : default_ms;
}

std::expected<LoadedPack, std::string> load_pack_from_path(std::string_view path, SheetForm form) {
  if (trim_white_space(path).empty()) return std::unexpected(PACK_NOT_FOUND);
  // The system sees a path only up to its first NUL, which would name another file.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(PACK_NOT_FOUND);
  const std::string file_path(path);
  struct stat status;
  // stat follows symbolic links, so a link to a regular file is accepted. This first look turns
  // away a FIFO or device without opening it.
  if (stat(file_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::unexpected(PACK_NOT_FOUND);
  // The path may name something else by now: a FIFO would block a plain open, and a device its reads.
  // Opened without blocking, the descriptor itself must be the regular file.
  const int fd = open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(std::string("無法開啟角色包：") + std::strerror(errno));
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // The descriptor is still owned here, so this exit must close it; after the call to
    // open_archive_fd below, this function no longer does.
    close(fd);
    return std::unexpected(PACK_NOT_FOUND);
  }
  auto archive = open_archive_fd(fd);
  if (!archive) return std::unexpected(std::move(archive.error()));
  // The archive handle is only lent to the loader and lives until this function returns; the
  // LoadedPack holds strings of its own.
  return load_pack_from_archive(archive->get(), form);
}

// The caller's bytes must stay valid and unchanged during the call, but not after it.
std::expected<LoadedPack, std::string> load_pack_from_bytes(std::span<const std::byte> archive_bytes, SheetForm form) {
  auto archive = open_archive_bytes(archive_bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));
  return load_pack_from_archive(archive->get(), form);
}

}  // namespace pelu::pack
