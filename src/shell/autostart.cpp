#include "shell/autostart.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace pelu::shell {
namespace {

namespace fs = std::filesystem;

std::string home_directory(const EnvironmentLookup& environment) {
  if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

fs::path autostart_file(std::string_view identifier, const EnvironmentLookup& environment) {
  fs::path config;
  // The base directory rules ignore a relative XDG_CONFIG_HOME, as they do an empty one.
  if (auto value = environment("XDG_CONFIG_HOME"); value && fs::path(*value).is_absolute())
    config = *value;
  else
    config = fs::path(home_directory(environment)) / ".config";
  return config / "autostart" / (std::string(identifier) + ".desktop");
}

std::string autostart_failure_text(std::string_view reason) {
  return std::string("無法設定登入時自動啟動：").append(reason);
}

std::string exec_argument(std::string_view argument) {
  // Quoting rule first: inside double quotes ", `, $ and \ take a backslash; % is a field code
  // everywhere and doubles.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The string escape rule applies before quoting when the file is read, so each backslash doubles.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::expected<std::string, std::string> autostart_entry(std::string_view product_name, std::string_view icon_name,
                                                        std::string_view executable) {
  if (executable.empty() ||
      std::ranges::any_of(executable, [](char c) { return is_control(static_cast<unsigned char>(c)); }))
    return std::unexpected(autostart_failure_text("程式路徑含有啟動項目無法記錄的字元"));
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry.append(product_name).append("\nExec=").append(exec_argument(executable));
  entry.append("\nIcon=").append(icon_name);
  entry.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  return entry;
}

bool autostart_enabled(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error);
}

std::expected<void, std::string> write_autostart(const fs::path& file, std::string_view entry) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(autostart_failure_text(error.message()));
  // Written under a fresh name (O_EXCL, so no link planted there is followed) and renamed over the
  // entry, which replaces a link in its place rather than writing its target; a session starting
  // meanwhile never reads half an entry.
  GError* failure = nullptr;
  if (!g_file_set_contents_full(file.c_str(), entry.data(), static_cast<gssize>(entry.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0666, &failure)) {
    std::string reason = failure->message;
    g_error_free(failure);
    return std::unexpected(autostart_failure_text(reason));
  }
  return {};
}

std::expected<void, std::string> remove_autostart(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
  if (error) return std::unexpected(autostart_failure_text(error.message()));
  return {};
}

std::expected<std::string, std::string> running_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(autostart_failure_text(error.message()));
  return path.string();
}

}  // namespace pelu::shell
