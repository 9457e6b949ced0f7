/*
 * Checks how shell::route_request sorts a command name into one of four outcomes: a shell
 * operation, a host command, a refused operation or an unknown command. It also checks which event
 * names a window may listen to, and the exact texts shown for refused and unknown names. Names are
 * compared as exact strings throughout, so case and trailing spaces matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/operations.hpp"

namespace pelu {
namespace {

using bridge::HostCommand;
using bridge::ShellOperation;
using shell::RefusedOperation;
using shell::Route;
using shell::UnknownCommand;

// The expected route is built straight from an enum value or an empty marker struct, so a table
// row needs no wrapper.
struct RouteCase {
  std::string command;
  Route expected;
};

TEST(Routes, EachNameGoesWhereTheBridgeTableSays) {
  const RouteCase cases[] = {
      {"window.label", ShellOperation::window_label},
      {"window.set_position", ShellOperation::window_set_position},
      {"app.set_autostart", ShellOperation::app_set_autostart},
      {"load_pack_from_path", HostCommand::load_pack_from_path},
      {"pack.open", HostCommand::pack_open},
      {"app.capabilities", HostCommand::app_capabilities},
      // known, never permitted
      {"window.minimize", RefusedOperation{}},
      {"dialog.message", RefusedOperation{}},
      {"webview.create", RefusedOperation{}},
      // matched whole and case-sensitively
      {"Load_pack_from_path", UnknownCommand{}},
      {"window.Label", UnknownCommand{}},
      {"pack.open ", UnknownCommand{}},
      {"window", UnknownCommand{}},
      {"", UnknownCommand{}},
  };
  // The quotes in the failure message make the empty name and the trailing space in "pack.open "
  // visible.
  for (const auto& [command, expected] : cases)
    EXPECT_TRUE(shell::route_request(command) == expected) << '"' << command << '"';
}

TEST(Routes, WindowListenTakesTheEventsItSubscribes) {
  EXPECT_EQ(shell::listened_event("moved"), bridge::Event::moved);
  EXPECT_EQ(shell::listened_event("full_screen"), bridge::Event::full_screen);
  // the menu's event comes with the status menu
  EXPECT_EQ(shell::listened_event("menu"), std::nullopt);
  // Differs from the accepted "moved" by its capital alone.
  EXPECT_EQ(shell::listened_event("Moved"), std::nullopt);
  EXPECT_EQ(shell::listened_event("file_dropped"), bridge::Event::file_dropped);
  // The text lists the accepted names in a fixed order, with 或 before the last, and leaves out
  // "menu", which listened_event refuses as well.
  EXPECT_EQ(shell::listened_events_text(),
            "\"moved\"、\"monitors_changed\"、\"full_screen\"、\"activated\" 或 \"file_dropped\"");
}

TEST(FailureTexts, NameTheCommand) {
  EXPECT_EQ(shell::not_allowed_text("window.minimize"), "不允許的操作：window.minimize");
  EXPECT_EQ(shell::unknown_command_text("Load_pack_from_path"), "未知的命令：Load_pack_from_path");
}

}  // namespace
}  // namespace pelu
