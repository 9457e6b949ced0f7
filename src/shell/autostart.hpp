// Starting at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<application id>.desktop,
// whose existence is the whole state.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelu::shell {

// Reads one environment variable; nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvironmentLookup process_environment();

// XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the password entry's home when HOME
// is unset or relative), then autostart/<identifier>.desktop.
std::filesystem::path autostart_file(std::string_view identifier, const EnvironmentLookup& environment);

// The entry that starts `executable`; refused when the path is not UTF-8 or holds a control character,
// which an entry cannot carry.
std::expected<std::string, std::string> autostart_entry(std::string_view product_name, std::string_view icon_name,
                                                        std::string_view executable);

// One Exec argument quoted by the desktop entry rules, string escapes included.
std::string exec_argument(std::string_view argument);

// The entry is a regular file (a link to one is read through) that the session's reader takes and that
// starts `executable` (a canonical path) alone: not hidden, not switched off, no other program.
bool autostart_enabled(const std::filesystem::path& file, std::string_view executable);

// The process's own entry, by the environment, starts this very executable.
bool autostart_on(std::string_view identifier);

// Writes the entry (replacing the file whole, or a link in its place) or removes it; removing an
// absent entry succeeds, and a folder in its place is neither written over nor removed.
std::expected<void, std::string> write_autostart(const std::filesystem::path& file, std::string_view entry);
std::expected<void, std::string> remove_autostart(const std::filesystem::path& file);

// The running program's own file, symbolic links resolved.
std::expected<std::string, std::string> running_executable();

std::string autostart_failure_text(std::string_view reason);

}  // namespace pelu::shell
