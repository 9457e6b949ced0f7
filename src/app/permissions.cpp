#include "app/permissions.hpp"

#include <array>
#include <string_view>

namespace pelu::app {

shell::Permissions page_permissions() {
  static constexpr std::array<std::string_view, 23> ALLOWED = {
      // the default set: reading the own window, events, the application's identity
      "window.label",
      "window.outer_position",
      "window.inner_size",
      "window.scale_factor",
      "window.available_monitors",
      "window.primary_monitor",
      "window.listen",
      "window.unlisten",
      "app.name",
      "app.version",
      // added: sizing and placement, dragging, the exit button, importing a pack
      "window.set_size",
      "window.set_position",
      "window.start_dragging",
      "window.close",
      "dialog.open",
      // added: whether the profile keeps the page's settings, so the page never writes over unread ones
      "app.profile_usable",
      // added: the status-area menu and what it offers (hiding, recall, click-through, starting at login)
      "window.show",
      "window.hide",
      "window.set_click_through",
      "window.cursor_position",
      "app.set_status_menu",
      "app.autostart",
      "app.set_autostart",
  };
  return {ALLOWED};
}

}  // namespace pelu::app
