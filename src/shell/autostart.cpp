#include "shell/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace pelu::shell {
namespace {

namespace fs = std::filesystem;

std::string home_directory(const EnvironmentLookup& environment) {
  if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The command the entry runs, as the session will split it.
std::vector<std::string> autostart_command(std::string_view executable) {
  // GLib's reader looks the first argument up before it expands field codes, so it drops an entry
  // whose program path holds a %; started through env, the path is an argument and expands.
  if (executable.contains('%')) return {"/usr/bin/env", std::string(executable)};
  return {std::string(executable)};
}

// The Exec value as the launcher hands it to the shell parser when it is given no files: %% is a
// percent sign and the file and URL codes vanish; any other code stays, so the line runs no longer
// what was asked.
std::string without_field_codes(std::string_view exec) {
  std::string line;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%' || i + 1 == exec.size()) {
      line += exec[i];
      continue;
    }
    const char code = exec[++i];
    if (code == '%')
      line += '%';
    else if (!std::string_view("fFuUdDnNvm").contains(code))
      line.append(1, '%').append(1, code);
  }
  return line;
}

bool same_program(const char* name, const std::string& program) {
  // A bare name is looked up on PATH, as the session does.
  char* found = g_find_program_in_path(name);
  if (!found) return false;
  std::error_code found_error;
  std::error_code program_error;
  const fs::path resolved = fs::canonical(found, found_error);
  g_free(found);
  const fs::path wanted = fs::canonical(program, program_error);
  return !found_error && !program_error && resolved == wanted;
}

// Whether an Exec value starts `command` and nothing else.
bool runs(const char* exec, const std::vector<std::string>& command) {
  int count = 0;
  char** argv = nullptr;
  if (!g_shell_parse_argv(without_field_codes(exec).c_str(), &count, &argv, nullptr)) return false;
  bool same = static_cast<std::size_t>(count) == command.size() && same_program(argv[0], command[0]);
  for (int i = 1; same && i < count; ++i) same = argv[i] == command[i];
  g_strfreev(argv);
  return same;
}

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
  // An entry is UTF-8 text of one line per key: there is no way to write other bytes or a line break.
  if (executable.empty() || !g_utf8_validate(executable.data(), static_cast<gssize>(executable.size()), nullptr) ||
      std::ranges::any_of(executable, [](char c) { return is_control(static_cast<unsigned char>(c)); }))
    return std::unexpected(autostart_failure_text("程式路徑含有啟動項目無法記錄的字元"));
  std::string exec;
  for (const std::string& argument : autostart_command(executable))
    exec.append(exec.empty() ? "" : " ").append(exec_argument(argument));
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry.append(product_name).append("\nExec=").append(exec);
  entry.append("\nIcon=").append(icon_name);
  entry.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  return entry;
}

bool autostart_enabled(const fs::path& file, std::string_view executable) {
  std::error_code error;
  // Through a link, as the session reads it.
  if (fs::status(file, error).type() != fs::file_type::regular) return false;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (!info) return false;
  constexpr const char* GNOME_ENABLED = "X-GNOME-Autostart-enabled";
  const bool enabled = !g_desktop_app_info_get_is_hidden(info) && (!g_desktop_app_info_has_key(info, GNOME_ENABLED) ||
                                                                   g_desktop_app_info_get_boolean(info, GNOME_ENABLED));
  const char* exec = g_app_info_get_commandline(G_APP_INFO(info));
  const bool ours = enabled && exec && runs(exec, autostart_command(executable));
  g_object_unref(info);
  return ours;
}

bool autostart_on(std::string_view identifier) {
  auto executable = running_executable();
  return executable && autostart_enabled(autostart_file(identifier, process_environment()), *executable);
}

std::expected<void, std::string> write_autostart(const fs::path& file, std::string_view entry) {
  std::error_code error;
  if (fs::symlink_status(file, error).type() == fs::file_type::directory)
    return std::unexpected(autostart_failure_text(file.string() + " 是資料夾，不是啟動項目"));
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
  // A folder of that name is no entry of ours: it stays, and there is nothing to remove.
  if (fs::symlink_status(file, error).type() == fs::file_type::directory) return {};
  // unlink, unlike remove, never takes a folder, one made meanwhile included.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(autostart_failure_text(std::generic_category().message(errno)));
  return {};
}

std::expected<std::string, std::string> running_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(autostart_failure_text(error.message()));
  return path.string();
}

}  // namespace pelu::shell
