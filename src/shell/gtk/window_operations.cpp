// The window operations a page may call. Positions and sizes reported are physical pixels
// (logical × scale factor); those the page sets are logical.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "shell/arguments.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/window_geometry.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr guint CLOSE_DELAY_MS = 100;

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
  switch (*event) {
    case bridge::Event::moved: {
      const int id = window.next_subscription++;
      window.moved_subscriptions.push_back(id);
      return id;
    }
    case bridge::Event::file_dropped: {
      const int id = window.next_subscription++;
      window.drop_subscriptions.push_back(id);
      return id;
    }
    case bridge::Event::monitors_changed:
    case bridge::Event::full_screen: return desktop_listen(window, *event);
    case bridge::Event::activated: {
      const int id = window.next_subscription++;
      window.activated_subscriptions.push_back(id);
      return id;
    }
    case bridge::Event::menu: break;  // comes with the status menu, not by subscription
  }
  return std::unexpected(invalid_argument_text(command, "event", listened_events_text()));
}

Reply unlisten(Window& window, std::string_view command, const Value& args) {
  auto id = whole_number_argument(args, command, "id", 1, std::numeric_limits<int>::max());
  if (!id) return std::unexpected(id.error());
  std::erase(window.moved_subscriptions, *id);
  std::erase(window.activated_subscriptions, *id);
  std::erase(window.drop_subscriptions, *id);
  desktop_unlisten(window, *id);
  return nullptr;
}

// Gone from the screen at once; destroyed, and with it the process ended, a moment later, so that the
// reply and whatever the page's script sends in the same turn (a driver's result) still get out.
Reply close(Window& window) {
  gtk_widget_hide(GTK_WIDGET(window.window));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, CLOSE_DELAY_MS,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window.window), g_object_unref);
  return nullptr;
}

Reply label(Window& window) { return Value(window.config->label); }
Reply outer_position(Window& window) { return outer_position_of(window.window); }
Reply inner_size(Window& window) { return inner_size_of(window.window); }
Reply scale_factor(Window& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }
Reply available_monitors(Window& window) { return available_monitors_of(window.window); }
Reply primary_monitor(Window& window) { return primary_monitor_of(window.window); }
Reply app_name_of(Window& window) { return Value(window.backend->config.identity.product_name); }
Reply app_version_of(Window& window) { return Value(window.backend->config.identity.version); }
Reply profile_usable(Window& window) { return window.backend->profile_usable; }

void file_dialog(Window& window, std::string_view command, const Value& args, Responder respond) {
  if (!window.backend->file_dialog) return respond(std::unexpected(unknown_command_text(command)));
  open_file_dialog(window, args, std::move(respond));
}

}  // namespace

void pin_size(Window& window, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window.window, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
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
    case window_show:
    case window_hide:
    case window_set_click_through:
    case window_cursor_position:
    case app_set_status_menu:
    case app_autostart:
    case app_set_autostart: return respond(desktop_operation(window, operation, args));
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
  if (window.moved_subscriptions.empty()) return;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  std::string script;
  for (int id : window.moved_subscriptions)
    script += event_call(bridge::Event::moved, "id:" + std::to_string(id) + ",x:" + std::to_string(x * scale) +
                                                   ",y:" + std::to_string(y * scale));
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace pelu::shell::gtk
