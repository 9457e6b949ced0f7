#include <gtest/gtest.h>

#include <string>

#include "app/permissions.hpp"
#include "shell/operations.hpp"

namespace pelu {
namespace {

using shell::Route;

struct RouteCase {
  std::string command;
  Route expected;
};

TEST(PagePermissions, RouteEachCommand) {
  const RouteCase cases[] = {
      // the default set
      {"window.label", Route::operation},
      {"window.outer_position", Route::operation},
      {"window.inner_size", Route::operation},
      {"window.scale_factor", Route::operation},
      {"window.available_monitors", Route::operation},
      {"window.primary_monitor", Route::operation},
      {"window.listen", Route::operation},
      {"window.unlisten", Route::operation},
      {"app.name", Route::operation},
      {"app.version", Route::operation},
      // the added ones
      {"window.set_size", Route::operation},
      {"window.set_position", Route::operation},
      {"window.start_dragging", Route::operation},
      {"window.close", Route::operation},
      {"dialog.open", Route::operation},
      {"app.profile_usable", Route::operation},
      // added for the status-area menu
      {"window.show", Route::operation},
      {"window.hide", Route::operation},
      {"window.set_click_through", Route::operation},
      {"window.cursor_position", Route::operation},
      {"app.set_status_menu", Route::operation},
      {"app.autostart", Route::operation},
      {"app.set_autostart", Route::operation},
      // known to the shell, outside the permissions
      {"window.set_always_on_top", Route::refused},
      {"window.minimize", Route::refused},
      {"window.set_ignore_cursor_events", Route::refused},
      {"window.set_decorations", Route::refused},
      {"window.set_resizable", Route::refused},
      {"window.set_skip_taskbar", Route::refused},
      {"window.maximize", Route::refused},
      {"window.set_fullscreen", Route::refused},
      {"dialog.message", Route::refused},
      {"dialog.ask", Route::refused},
      {"dialog.confirm", Route::refused},
      {"dialog.save", Route::refused},
      {"webview.create", Route::refused},
      {"window.create", Route::refused},
      // not the shell's: the host's dispatcher decides, and declines all but its own command
      {"load_pack_from_path", Route::host_command},
      {"Load_pack_from_path", Route::host_command},
      {"window.Label", Route::host_command},
      {"", Route::host_command},
  };
  const shell::Permissions permissions = app::page_permissions();
  for (const auto& [command, expected] : cases)
    EXPECT_EQ(shell::route_request(command, permissions), expected) << command;
}

TEST(PagePermissions, EveryPermittedNameIsAShellOperation) {
  for (std::string_view name : app::page_permissions().allowed) EXPECT_TRUE(shell::is_shell_operation(name)) << name;
}

TEST(FailureTexts, NameTheCommand) {
  EXPECT_EQ(shell::not_allowed_text("window.minimize"), "不允許的操作：window.minimize");
  EXPECT_EQ(shell::unknown_command_text("Load_pack_from_path"), "未知的命令：Load_pack_from_path");
}

}  // namespace
}  // namespace pelu
