// The window operations a page may call, and the application's. Positions and sizes reported are
// physical pixels (logical × scale factor); those the page sets are logical.
#include <gdk/gdkx.h>

#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "shell/arguments.hpp"
#include "shell/autostart.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/window_geometry.hpp"

namespace pelu::shell::gtk {
namespace {

namespace fs = std::filesystem;

Value point(int x, int y) { return Object{{"x", x}, {"y", y}}; }
Value extent(int width, int height) { return Object{{"width", width}, {"height", height}}; }

Value monitor_value(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return Object{
      {"name", std::string(model ? model : "")},
      {"scaleFactor", scale},
      {"position", point(area.x * scale, area.y * scale)},
      {"size", extent(area.width * scale, area.height * scale)},
      {"workArea", Object{{"position", point(work.x * scale, work.y * scale)},
                          {"size", extent(work.width * scale, work.height * scale)}}},
  };
}

Value available_monitors_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  Array monitors;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
    monitors.push_back(monitor_value(gdk_display_get_monitor(display, i)));
  return monitors;
}

Value primary_monitor_of(GtkWindow* window) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window)));
  return monitor ? monitor_value(monitor) : Value(nullptr);
}

Value outer_position_of(GtkWindow* window) {
  int x = 0;
  int y = 0;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A hidden window is where it will map again, which only GTK knows.
  if (surface && gtk_widget_get_mapped(GTK_WIDGET(window)))
    gdk_window_get_root_origin(surface, &x, &y);
  else
    gtk_window_get_position(window, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return point(x * scale, y * scale);
}

Value inner_size_of(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return extent(width * scale, height * scale);
}

// Every monitor's rectangle in logical pixels, which is what GTK's geometry and the page's sizes are in.
std::vector<Rect> logical_monitors(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<Rect> monitors;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    monitors.push_back({area.x, area.y, area.width, area.height});
  }
  return monitors;
}

Reply set_size(Window& window, std::string_view command, const Value& args) {
  auto width = number_argument(args, command, "width");
  if (!width) return std::unexpected(width.error());
  auto height = number_argument(args, command, "height");
  if (!height) return std::unexpected(height.error());
  if (whole_pixels(*width) < 1) return std::unexpected(invalid_argument_text(command, "width", "正數"));
  if (whole_pixels(*height) < 1) return std::unexpected(invalid_argument_text(command, "height", "正數"));
  const Extent size = clamp_window_size(*width, *height, logical_monitors(window.window));
  pin_size(window, size.width, size.height);
  gtk_window_resize(window.window, size.width, size.height);
  return nullptr;
}

Reply set_position(Window& window, std::string_view command, const Value& args) {
  auto x = number_argument(args, command, "x");
  if (!x) return std::unexpected(x.error());
  auto y = number_argument(args, command, "y");
  if (!y) return std::unexpected(y.error());
  Extent size;
  gtk_window_get_size(window.window, &size.width, &size.height);
  const Point at = clamp_window_position(*x, *y, size, logical_monitors(window.window));
  gtk_window_move(window.window, at.x, at.y);
  return nullptr;
}

// After a quick click the request arrives once the button is up; a move begun then would glue the
// window to the pointer until the next click.
Reply start_dragging(Window& window) {
  if (!window.press.held) return std::unexpected(std::string("沒有按住的滑鼠左鍵，無法拖曳視窗"));
  const Press press = window.press;
  window.press.held = false;  // the window manager takes the release from here on
  gtk_window_begin_move_drag(window.window, static_cast<gint>(press.button), press.root_x, press.root_y, press.time);
  return nullptr;
}

Reply listen(Window& window, std::string_view command, const Value& args) {
  auto name = string_argument(args, command, "event");
  auto event = name ? listened_event(*name) : std::nullopt;
  if (!event) return std::unexpected(invalid_argument_text(command, "event", listened_events_text()));
  const int id = window.next_subscription++;
  window.subscriptions.emplace(id, *event);
  if (*event == bridge::Event::monitors_changed || *event == bridge::Event::full_screen) watch_desktop(window, *event);
  return id;
}

Reply unlisten(Window& window, std::string_view command, const Value& args) {
  auto id = whole_number_argument(args, command, "id", 1, std::numeric_limits<int>::max());
  if (!id) return std::unexpected(id.error());
  window.subscriptions.erase(*id);
  return nullptr;
}

// The whole program goes, every pet with it; the reply and whatever the page's script sends in the
// same turn (a driver's result) still get out.
Reply close(Window& window) {
  end_program(*window.backend);
  return nullptr;
}

// ---- showing, hiding, click-through, the pointer ----

Reply hide(Window& window) {
  if (window.hidden) return nullptr;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window.window, &x, &y);
  gtk_widget_hide(GTK_WIDGET(window.window));
  // GTK would place an unmapped window afresh (centred, as configured) when it maps again.
  gtk_window_set_position(window.window, GTK_WIN_POS_NONE);
  gtk_window_move(window.window, x, y);
  window.hidden = true;
  return nullptr;
}

Reply show(Window& window) {
  if (!window.hidden) return nullptr;
  // Coming back is no reason to take the keyboard from whatever the user is doing.
  gtk_window_set_focus_on_map(window.window, FALSE);
  // GTK drops a move made while the window was unmapped (a hidden pet recalled) when it maps it again:
  // the window is put there before it maps, so it also never shows at its old place first.
  int x = 0;
  int y = 0;
  gtk_window_get_position(window.window, &x, &y);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window))) gdk_window_move(surface, x, y);
  gtk_widget_show(GTK_WIDGET(window.window));
  window.hidden = false;
  return nullptr;
}

Reply set_click_through(Window& window, std::string_view command, const Value& args) {
  auto enabled = bool_argument(args, command, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  window.click_through = *enabled;
  refresh_shapes(window);
  return nullptr;
}

Reply cursor_position(Window& window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  return Object{{"x", x * scale}, {"y", y * scale}};
}

// ---- starting at login ----

Reply autostart(Window& window) { return Value(autostart_on(window.backend->config.identity.identifier)); }

Reply set_autostart(Window& window, std::string_view command, const Value& args) {
  auto enabled = bool_argument(args, command, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  const Identity& identity = window.backend->config.identity;
  const fs::path file = autostart_file(identity.identifier, process_environment());
  if (!*enabled) {
    auto removed = remove_autostart(file);
    if (!removed) return std::unexpected(removed.error());
    return nullptr;
  }
  auto executable = running_executable();
  if (!executable) return std::unexpected(executable.error());
  auto entry = autostart_entry(identity.product_name, identity.identifier, *executable);
  if (!entry) return std::unexpected(entry.error());
  auto written = write_autostart(file, *entry);
  if (!written) return std::unexpected(written.error());
  return nullptr;
}

Reply label(Window& window) { return Value(window.label); }
Reply outer_position(Window& window) { return outer_position_of(window.window); }
Reply inner_size(Window& window) { return inner_size_of(window.window); }
Reply scale_factor(Window& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }
Reply available_monitors(Window& window) { return available_monitors_of(window.window); }
Reply primary_monitor(Window& window) { return primary_monitor_of(window.window); }
Reply app_name_of(Window& window) { return Value(window.backend->config.identity.product_name); }
Reply app_version_of(Window& window) { return Value(window.backend->config.identity.version); }
Reply profile_usable(Window& window) { return window.backend->profile_usable; }
Reply added_pack(Window& window) { return window.added_pack ? Value(*window.added_pack) : Value(nullptr); }

void file_dialog(Window& window, std::string_view command, const Value& args, Responder respond) {
  if (!window.backend->file_dialog) return respond(std::unexpected(unknown_command_text(command)));
  open_file_dialog(window, args, std::move(respond));
}

}  // namespace

// The place is the user's too: a window manager pulls a window that says otherwise wholly onto the
// screen when it maps, and a pet the user left at an edge would not come back there.
void pin_size(Window& window, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window.window, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
}

// Every operation of the table has its case, so a row without its handler does not build. Each answers
// at once, but the file dialog, which answers when the user has chosen.
void window_operation(Window& window, bridge::ShellOperation operation, const Value& args, Responder respond) {
  using enum bridge::ShellOperation;
  const std::string_view command = bridge::name_of(operation);
  switch (operation) {
    case window_label: return respond(label(window));
    case window_outer_position: return respond(outer_position(window));
    case window_inner_size: return respond(inner_size(window));
    case window_scale_factor: return respond(scale_factor(window));
    case window_available_monitors: return respond(available_monitors(window));
    case window_primary_monitor: return respond(primary_monitor(window));
    case window_set_size: return respond(set_size(window, command, args));
    case window_set_position: return respond(set_position(window, command, args));
    case window_start_dragging: return respond(start_dragging(window));
    case window_close: return respond(close(window));
    case window_listen: return respond(listen(window, command, args));
    case window_unlisten: return respond(unlisten(window, command, args));
    case dialog_open: return file_dialog(window, command, args, std::move(respond));
    case app_name: return respond(app_name_of(window));
    case app_version: return respond(app_version_of(window));
    case app_profile_usable: return respond(profile_usable(window));
    case window_show: return respond(show(window));
    case window_hide: return respond(hide(window));
    case window_set_click_through: return respond(set_click_through(window, command, args));
    case window_cursor_position: return respond(cursor_position(window));
    case app_set_status_menu: return respond(set_status_menu(window, args));
    case app_autostart: return respond(autostart(window));
    case app_set_autostart: return respond(set_autostart(window, command, args));
    case app_add_pet: return respond(add_pet(window, args));
    case app_remove_pet: return respond(remove_pet(window));
    case app_added_pack: return respond(added_pack(window));
    case sprite_show:
    case sprite_hide:
    case sprite_stage: return sprite_operation(window, operation, args, std::move(respond));
  }
}

void send_moved(Window& window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  if (!surface) return;
  int x = 0;
  int y = 0;
  gdk_window_get_root_origin(surface, &x, &y);
  if (x == window.last_x && y == window.last_y) return;
  window.last_x = x;
  window.last_y = y;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  emit(window, bridge::Event::moved, "x:" + std::to_string(x * scale) + ",y:" + std::to_string(y * scale));
}

Rect logical_rect(GtkWindow* window) {
  Rect rect;
  gtk_window_get_position(window, &rect.x, &rect.y);
  gtk_window_get_size(window, &rect.width, &rect.height);
  return rect;
}

x11::Display* x_display(Window& window) {
  return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(window.window)));
}

x11::WindowId x_window(Window& window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  return surface ? gdk_x11_window_get_xid(surface) : 0;
}

}  // namespace pelu::shell::gtk
