// The window operations a page may call. Positions and sizes reported are physical pixels
// (logical × scale factor); those the page sets are logical.
#include <cmath>
#include <string>

#include "shell/arguments.hpp"
#include "shell/gtk/backend.hpp"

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

Value available_monitors(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  Array monitors;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
    monitors.push_back(monitor_value(gdk_display_get_monitor(display, i)));
  return monitors;
}

Value primary_monitor(GtkWindow* window) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window)));
  return monitor ? monitor_value(monitor) : Value(nullptr);
}

Value outer_position(GtkWindow* window) {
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

Value inner_size(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return extent(width * scale, height * scale);
}

// Half a pixel goes up, as the page rounds its own positions.
int whole_pixels(double logical) { return static_cast<int>(std::floor(logical + 0.5)); }

Reply set_size(Window& window, std::string_view command, const Value& args) {
  auto width = number_argument(args, command, "width");
  if (!width) return std::unexpected(width.error());
  auto height = number_argument(args, command, "height");
  if (!height) return std::unexpected(height.error());
  const int w = whole_pixels(*width);
  const int h = whole_pixels(*height);
  if (w < 1) return std::unexpected(invalid_argument_text(command, "width", "正數"));
  if (h < 1) return std::unexpected(invalid_argument_text(command, "height", "正數"));
  pin_size(window, w, h);
  gtk_window_resize(window.window, w, h);
  return nullptr;
}

Reply set_position(Window& window, std::string_view command, const Value& args) {
  auto x = number_argument(args, command, "x");
  if (!x) return std::unexpected(x.error());
  auto y = number_argument(args, command, "y");
  if (!y) return std::unexpected(y.error());
  gtk_window_move(window.window, whole_pixels(*x), whole_pixels(*y));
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
  auto event = string_argument(args, command, "event");
  if (event && *event == "moved") {
    const int id = window.next_subscription++;
    window.moved_subscriptions.push_back(id);
    return id;
  }
  if (event)
    if (auto id = desktop_listen(window, *event)) return *id;
  return std::unexpected(
      invalid_argument_text(command, "event", "\"moved\"、\"monitors_changed\" 或 \"full_screen\""));
}

Reply unlisten(Window& window, std::string_view command, const Value& args) {
  auto id = number_argument(args, command, "id");
  if (!id) return std::unexpected(id.error());
  std::erase(window.moved_subscriptions, static_cast<int>(*id));
  desktop_unlisten(window, static_cast<int>(*id));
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

}  // namespace

void pin_size(Window& window, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window.window, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Reply window_operation(Window& window, std::string_view command, const Value& args) {
  const Identity& identity = window.backend->config.identity;
  if (command == "window.label") return Value(window.config->label);
  if (command == "window.outer_position") return outer_position(window.window);
  if (command == "window.inner_size") return inner_size(window.window);
  if (command == "window.scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  if (command == "window.available_monitors") return available_monitors(window.window);
  if (command == "window.primary_monitor") return primary_monitor(window.window);
  if (command == "window.set_size") return set_size(window, command, args);
  if (command == "window.set_position") return set_position(window, command, args);
  if (command == "window.start_dragging") return start_dragging(window);
  if (command == "window.close") return close(window);
  if (command == "window.listen") return listen(window, command, args);
  if (command == "window.unlisten") return unlisten(window, command, args);
  if (command == "app.name") return Value(identity.product_name);
  if (command == "app.version") return Value(identity.version);
  if (command == "app.profile_usable") return window.backend->profile_usable;
  if (auto reply = desktop_operation(window, command, args)) return std::move(*reply);
  // Permitted but not offered by this backend.
  return std::unexpected(not_allowed_text(command));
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
    script += "window.__peluShellEvent(\"moved\",{id:" + std::to_string(id) + ",x:" + std::to_string(x * scale) +
              ",y:" + std::to_string(y * scale) + "});";
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace pelu::shell::gtk
