#include "shell/operations.hpp"

#include <algorithm>
#include <array>

namespace pelu::shell {
namespace {

// Known so that a page asking for them is told "not allowed" rather than "unknown".
constexpr std::array<std::string_view, 50> SHELL_OPERATIONS = {
    "app.autostart",
    "app.name",
    "app.profile_usable",
    "app.set_autostart",
    "app.set_status_menu",
    "app.version",
    "dialog.ask",
    "dialog.confirm",
    "dialog.message",
    "dialog.open",
    "dialog.save",
    "webview.create",
    "webview.navigate",
    "webview.reload",
    "webview.set_zoom",
    "window.available_monitors",
    "window.center",
    "window.close",
    "window.create",
    "window.cursor_position",
    "window.destroy",
    "window.hide",
    "window.inner_size",
    "window.label",
    "window.listen",
    "window.maximize",
    "window.minimize",
    "window.outer_position",
    "window.primary_monitor",
    "window.scale_factor",
    "window.set_always_on_bottom",
    "window.set_always_on_top",
    "window.set_click_through",
    "window.set_cursor_icon",
    "window.set_decorations",
    "window.set_focus",
    "window.set_fullscreen",
    "window.set_ignore_cursor_events",
    "window.set_max_size",
    "window.set_min_size",
    "window.set_position",
    "window.set_resizable",
    "window.set_shadow",
    "window.set_size",
    "window.set_skip_taskbar",
    "window.set_title",
    "window.show",
    "window.start_dragging",
    "window.unlisten",
    "window.unminimize",
};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

bool is_shell_operation(std::string_view command) { return contains(SHELL_OPERATIONS, command); }

Route route_request(std::string_view command, const Permissions& permissions) {
  if (!is_shell_operation(command)) return Route::host_command;
  return contains(permissions.allowed, command) ? Route::operation : Route::refused;
}

std::string unknown_command_text(std::string_view command) { return std::string("未知的命令：").append(command); }

std::string not_allowed_text(std::string_view command) { return std::string("不允許的操作：").append(command); }

}  // namespace pelu::shell
