// The pet window's part in the desktop: the status-area icon and its menu, hiding and showing,
// click-through, the pointer's position, starting at login, and watching the monitors and full-screen
// windows. The page decides; this file carries its decisions out and tells it what happened.
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/arguments.hpp"
#include "shell/autostart.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/x11/desktop.hpp"

namespace pelu::shell::gtk {

// What the menu's check items show, as the page last said, beside the autostart entry on disk.
struct MenuState {
  bool hidden = false;
  bool paused = false;
  bool click_through = false;
  bool hide_on_full_screen = false;
};

struct Desktop {
  Window* window = nullptr;

  // Kept while hidden: a window mapped again goes where it was, not where GTK would first place it.
  bool hidden = false;
  bool click_through = false;

  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* visibility_item = nullptr;
  GtkWidget* pause_item = nullptr;
  GtkWidget* click_through_item = nullptr;
  GtkWidget* full_screen_item = nullptr;
  GtkWidget* autostart_item = nullptr;
  GObject* menu_root = nullptr;  // dbusmenu's root item, owned reference
  MenuState menu_state;
  bool updating_menu = false;  // check items set from the state fire "activate" too

  std::vector<int> monitor_subscriptions;
  std::vector<int> full_screen_subscriptions;
  GdkScreen* screen = nullptr;
  bool filtering = false;
  guint monitors_idle = 0;
  guint full_screen_idle = 0;
  x11::WindowId watched = 0;  // the active window whose state and geometry we follow
  int full_screen_sent = -1;  // -1: nothing sent yet
  // Every handler whose data is this desktop; they end with it, or when the window is destroyed.
  std::vector<Connection> connections;
};

namespace {

namespace fs = std::filesystem;

constexpr const char* SHOW_LABEL = "顯示角色";
constexpr const char* HIDE_LABEL = "隱藏角色";

std::expected<bool, std::string> bool_argument(const Value& args, std::string_view command, std::string_view name) {
  const Value* value = member(args, name);
  const auto* flag = value ? std::get_if<bool>(&value->data) : nullptr;
  if (!flag) return std::unexpected(invalid_argument_text(command, name, "布林值"));
  return *flag;
}

void evaluate(Window& window, const std::string& script) {
  if (window.view)
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Item names are this file's own constants, so the payload needs no escaping.
void send_menu_event(Desktop& desktop, const char* item) {
  evaluate(*desktop.window, event_call(bridge::Event::menu, std::string("item:\"") + item + "\""));
}

Display* x_display(Window& window) { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(window.window))); }

x11::WindowId x_window(Window& window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  return surface ? gdk_x11_window_get_xid(surface) : 0;
}

fs::path autostart_path(const Window& window) {
  return autostart_file(window.backend->config.identity.identifier, process_environment());
}

bool autostart_on(const Window& window) {
  auto executable = running_executable();
  return executable && autostart_enabled(autostart_path(window), *executable);
}

// ---- the status-area menu ----

void set_check(GtkWidget* item, bool on) { gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on); }

// Run at every opening, so the items show the state of now: the autostart entry may have been
// removed by hand since.
void refresh_menu(Desktop& desktop) {
  desktop.updating_menu = true;
  const MenuState& state = desktop.menu_state;
  gtk_menu_item_set_label(GTK_MENU_ITEM(desktop.visibility_item), state.hidden ? SHOW_LABEL : HIDE_LABEL);
  set_check(desktop.pause_item, state.paused);
  set_check(desktop.click_through_item, state.click_through);
  set_check(desktop.full_screen_item, state.hide_on_full_screen);
  set_check(desktop.autostart_item, autostart_on(*desktop.window));
  desktop.updating_menu = false;
}

struct MenuEntry {
  const char* item;  // the name the page receives
  const char* label;
  bool check;
  GtkWidget* Desktop::* widget;
};

void on_menu_activate(GtkMenuItem* widget, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  if (desktop.updating_menu) return;
  const char* item = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "pelu-item"));
  // Quitting must work even when the page no longer answers: it closes the window as Alt+F4 does.
  if (std::string_view(item) == "quit") {
    gtk_window_close(desktop.window->window);
    return;
  }
  send_menu_event(desktop, item);
  // A check item has toggled itself; it shows the page's answer when that comes, not its own guess.
  refresh_menu(desktop);
}

void on_about_to_show(GObject*, gpointer data) { refresh_menu(*static_cast<Desktop*>(data)); }
void on_menu_show(GtkWidget*, gpointer data) { refresh_menu(*static_cast<Desktop*>(data)); }

// Next to the executable for a build tree or a prefix install (bin/ beside share/icons/hicolor), so
// that a status area that looks icons up by name finds ours without a system-wide install.
std::string icon_theme_path(const std::string& icon_name) {
  auto executable = running_executable();
  if (!executable) return {};
  const fs::path icons = fs::path(*executable).parent_path().parent_path() / "share" / "icons";
  std::error_code error;
  if (fs::exists(icons / "hicolor" / "48x48" / "apps" / (icon_name + ".png"), error)) return icons.string();
  return {};
}

void create_status_menu(Desktop& desktop) {
  static constexpr std::array<MenuEntry, 8> ENTRIES = {{
      {"toggle_visible", HIDE_LABEL, false, &Desktop::visibility_item},
      {"settings", "設定…", false, nullptr},
      {"recall", "把角色叫回來", false, nullptr},
      {"pause", "暫停活動", true, &Desktop::pause_item},
      // Once the pointer passes through, the pet can no longer be clicked: the item says where to undo it.
      {"click_through", "滑鼠穿透（只能從這個選單關閉）", true, &Desktop::click_through_item},
      {"hide_on_full_screen", "全螢幕時隱藏", true, &Desktop::full_screen_item},
      {"autostart", "登入時自動啟動", true, &Desktop::autostart_item},
      {"quit", "結束程式", false, nullptr},
  }};
  const Identity& identity = desktop.window->backend->config.identity;
  desktop.menu = gtk_menu_new();
  for (const MenuEntry& entry : ENTRIES) {
    if (std::string_view(entry.item) == "pause" || std::string_view(entry.item) == "quit")
      gtk_menu_shell_append(GTK_MENU_SHELL(desktop.menu), gtk_separator_menu_item_new());
    GtkWidget* item =
        entry.check ? gtk_check_menu_item_new_with_label(entry.label) : gtk_menu_item_new_with_label(entry.label);
    g_object_set_data(G_OBJECT(item), "pelu-item", const_cast<char*>(entry.item));
    desktop.connections.emplace_back(item, "activate", G_CALLBACK(on_menu_activate), &desktop);
    gtk_menu_shell_append(GTK_MENU_SHELL(desktop.menu), item);
    if (entry.widget) desktop.*(entry.widget) = item;
  }
  gtk_widget_show_all(desktop.menu);
  desktop.connections.emplace_back(desktop.menu, "show", G_CALLBACK(on_menu_show), &desktop);

  desktop.indicator = app_indicator_new(identity.identifier.c_str(), identity.identifier.c_str(),
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (const std::string path = icon_theme_path(identity.identifier); !path.empty())
    app_indicator_set_icon_theme_path(desktop.indicator, path.c_str());
  app_indicator_set_title(desktop.indicator, identity.product_name.c_str());
  app_indicator_set_menu(desktop.indicator, GTK_MENU(desktop.menu));
  app_indicator_set_status(desktop.indicator, APP_INDICATOR_STATUS_ACTIVE);

  // A status area asks for the menu through dbusmenu; its root hears each opening first.
  GObject* server = nullptr;
  g_object_get(desktop.indicator, "dbus-menu-server", &server, nullptr);
  if (server) {
    g_object_get(server, "root-node", &desktop.menu_root, nullptr);
    g_object_unref(server);
  }
  if (desktop.menu_root)
    desktop.connections.emplace_back(desktop.menu_root, "about-to-show", G_CALLBACK(on_about_to_show), &desktop);
}

Reply set_status_menu(Desktop& desktop, std::string_view command, const Value& args) {
  MenuState state;
  for (auto [name, field] : {std::pair{"hidden", &MenuState::hidden}, std::pair{"paused", &MenuState::paused},
                             std::pair{"clickThrough", &MenuState::click_through},
                             std::pair{"hideOnFullScreen", &MenuState::hide_on_full_screen}}) {
    auto flag = bool_argument(args, command, name);
    if (!flag) return std::unexpected(flag.error());
    state.*field = *flag;
  }
  desktop.menu_state = state;
  if (!desktop.indicator) create_status_menu(desktop);
  refresh_menu(desktop);
  return nullptr;
}

// ---- showing, hiding, click-through ----

Reply hide(Desktop& desktop) {
  Window& window = *desktop.window;
  if (desktop.hidden) return nullptr;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window.window, &x, &y);
  gtk_widget_hide(GTK_WIDGET(window.window));
  // GTK would place an unmapped window afresh (centred, as configured) when it maps again.
  gtk_window_set_position(window.window, GTK_WIN_POS_NONE);
  gtk_window_move(window.window, x, y);
  desktop.hidden = true;
  return nullptr;
}

Reply show(Desktop& desktop) {
  Window& window = *desktop.window;
  if (!desktop.hidden) return nullptr;
  // Coming back is no reason to take the keyboard from whatever the user is doing.
  gtk_window_set_focus_on_map(window.window, FALSE);
  // GTK drops a move made while the window was unmapped (a hidden pet recalled) when it maps it again:
  // the window is put there before it maps, so it also never shows at its old place first.
  int x = 0;
  int y = 0;
  gtk_window_get_position(window.window, &x, &y);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window))) gdk_window_move(surface, x, y);
  gtk_widget_show(GTK_WIDGET(window.window));
  desktop.hidden = false;
  return nullptr;
}

Reply set_click_through(Desktop& desktop, std::string_view command, const Value& args) {
  auto enabled = bool_argument(args, command, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  Window& window = *desktop.window;
  gtk_widget_realize(GTK_WIDGET(window.window));
  x11::set_click_through(x_display(window), x_window(window), *enabled);
  desktop.click_through = *enabled;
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

Reply set_autostart(Window& window, std::string_view command, const Value& args) {
  auto enabled = bool_argument(args, command, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  const fs::path file = autostart_path(window);
  if (!*enabled) {
    auto removed = remove_autostart(file);
    if (!removed) return std::unexpected(removed.error());
    return nullptr;
  }
  auto executable = running_executable();
  if (!executable) return std::unexpected(executable.error());
  const Identity& identity = window.backend->config.identity;
  auto entry = autostart_entry(identity.product_name, identity.identifier, *executable);
  if (!entry) return std::unexpected(entry.error());
  auto written = write_autostart(file, *entry);
  if (!written) return std::unexpected(written.error());
  return nullptr;
}

// ---- monitors and full-screen windows ----

std::vector<x11::Rect> physical_monitors(Window& window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.window));
  std::vector<x11::Rect> monitors;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    monitors.push_back({area.x * scale, area.y * scale, area.width * scale, area.height * scale});
  }
  return monitors;
}

// The pet's rectangle from GTK's own record, which also holds while the window is unmapped.
x11::Rect pet_rect(Window& window) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window.window, &x, &y);
  gtk_window_get_size(window.window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  return {x * scale, y * scale, width * scale, height * scale};
}

// Follows the active window's state and geometry; our own windows are GDK's to select events on.
void watch_active_window(Desktop& desktop, Display* display, x11::WindowId active) {
  if (active == desktop.watched) return;
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(desktop.window->window));
  gdk_x11_display_error_trap_push(gdk_display);
  if (desktop.watched && !gdk_x11_window_lookup_for_display(gdk_display, desktop.watched))
    XSelectInput(display, desktop.watched, NoEventMask);
  if (active && !gdk_x11_window_lookup_for_display(gdk_display, active))
    XSelectInput(display, active, PropertyChangeMask | StructureNotifyMask);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  desktop.watched = active;
}

gboolean check_full_screen(gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  desktop.full_screen_idle = 0;
  Window& window = *desktop.window;
  if (!window.window || desktop.full_screen_subscriptions.empty()) return G_SOURCE_REMOVE;
  Display* display = x_display(window);
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(window.window));
  gdk_x11_display_error_trap_push(gdk_display);
  const auto active = x11::active_window(display);
  const auto monitors = physical_monitors(window);
  const bool full_screen = x11::full_screen_beside(display, x_window(window), pet_rect(window), monitors);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  watch_active_window(desktop, display, active.value_or(0));
  if (static_cast<int>(full_screen) == desktop.full_screen_sent) return G_SOURCE_REMOVE;
  desktop.full_screen_sent = full_screen;
  std::string script;
  for (int id : desktop.full_screen_subscriptions)
    script += event_call(bridge::Event::full_screen,
                         "id:" + std::to_string(id) + ",active:" + (full_screen ? "true" : "false"));
  evaluate(window, script);
  return G_SOURCE_REMOVE;
}

void queue_full_screen_check(Desktop& desktop) {
  if (!desktop.full_screen_idle && !desktop.full_screen_subscriptions.empty())
    desktop.full_screen_idle = g_idle_add(check_full_screen, &desktop);
}

// One event for a burst of changes: a new layout arrives as several RandR notifications.
gboolean send_monitors_changed(gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  desktop.monitors_idle = 0;
  std::string script;
  for (int id : desktop.monitor_subscriptions)
    script += event_call(bridge::Event::monitors_changed, "id:" + std::to_string(id));
  if (!script.empty()) evaluate(*desktop.window, script);
  return G_SOURCE_REMOVE;
}

void monitors_changed(Desktop& desktop) {
  if (!desktop.monitors_idle && !desktop.monitor_subscriptions.empty())
    desktop.monitors_idle = g_idle_add(send_monitors_changed, &desktop);
  queue_full_screen_check(desktop);
}

void on_monitors_changed(GdkScreen*, gpointer data) { monitors_changed(*static_cast<Desktop*>(data)); }

gboolean on_pet_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  queue_full_screen_check(*static_cast<Desktop*>(data));
  return FALSE;
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  const XEvent& event = *static_cast<XEvent*>(native);
  if (!desktop.window->window) return GDK_FILTER_CONTINUE;
  Display* display = x_display(*desktop.window);
  if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(display)) {
    GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(desktop.window->window));
    const Atom atom = event.xproperty.atom;
    if (atom == gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_ACTIVE_WINDOW"))
      queue_full_screen_check(desktop);
    // The work area moved (a panel came or went): the same as a change of the monitors for the page.
    if (atom == gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WORKAREA")) monitors_changed(desktop);
  } else if (desktop.watched && event.xany.window == desktop.watched &&
             (event.type == PropertyNotify || event.type == ConfigureNotify)) {
    queue_full_screen_check(desktop);
  }
  return GDK_FILTER_CONTINUE;
}

void start_watching(Desktop& desktop) {
  if (desktop.filtering) return;
  desktop.filtering = true;
  GdkWindow* root = gdk_screen_get_root_window(desktop.screen);
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(nullptr, on_x_event, &desktop);
  desktop.connections.emplace_back(desktop.screen, "monitors-changed", G_CALLBACK(on_monitors_changed), &desktop);
  desktop.connections.emplace_back(desktop.window->window, "configure-event", G_CALLBACK(on_pet_configure), &desktop);
}

// Everything that points back at the desktop goes before the window does.
void tear_down(Desktop& desktop) {
  if (desktop.filtering) {
    gdk_window_remove_filter(nullptr, on_x_event, &desktop);
    desktop.filtering = false;
  }
  desktop.connections.clear();
  if (desktop.monitors_idle) g_source_remove(desktop.monitors_idle);
  if (desktop.full_screen_idle) g_source_remove(desktop.full_screen_idle);
  desktop.monitors_idle = desktop.full_screen_idle = 0;
  desktop.monitor_subscriptions.clear();
  desktop.full_screen_subscriptions.clear();
  if (desktop.menu_root) {
    g_object_unref(desktop.menu_root);
    desktop.menu_root = nullptr;
  }
  // The indicator holds the menu's last reference.
  if (desktop.menu) gtk_widget_destroy(desktop.menu);
  desktop.menu = nullptr;
  if (desktop.indicator) g_object_unref(desktop.indicator);
  desktop.indicator = nullptr;
}

void on_window_destroy(GtkWidget*, gpointer data) { tear_down(*static_cast<Desktop*>(data)); }

Desktop& desktop_of(Window& window) {
  if (!window.desktop) {
    window.desktop.reset(new Desktop);
    window.desktop->window = &window;
    window.desktop->screen = gtk_widget_get_screen(GTK_WIDGET(window.window));
    window.desktop->connections.emplace_back(window.window, "destroy", G_CALLBACK(on_window_destroy),
                                             window.desktop.get());
  }
  return *window.desktop;
}

}  // namespace

void DesktopDeleter::operator()(Desktop* desktop) const {
  tear_down(*desktop);
  delete desktop;
}

Reply desktop_operation(Window& window, bridge::ShellOperation operation, const Value& args) {
  using enum bridge::ShellOperation;
  const std::string_view command = bridge::name_of(operation);
  switch (operation) {
    case window_show: return show(desktop_of(window));
    case window_hide: return hide(desktop_of(window));
    case window_set_click_through: return set_click_through(desktop_of(window), command, args);
    case window_cursor_position: return cursor_position(window);
    case app_set_status_menu: return set_status_menu(desktop_of(window), command, args);
    case app_autostart: return Value(autostart_on(window));
    case app_set_autostart: return set_autostart(window, command, args);
    default: break;  // window_operation sends only the operations above
  }
  return std::unexpected(not_allowed_text(command));
}

int desktop_listen(Window& window, bridge::Event event) {
  Desktop& desktop = desktop_of(window);
  start_watching(desktop);
  const int id = window.next_subscription++;
  if (event == bridge::Event::monitors_changed) {
    desktop.monitor_subscriptions.push_back(id);
  } else {
    desktop.full_screen_subscriptions.push_back(id);
    // A new subscriber hears the state of now, full screen or not.
    desktop.full_screen_sent = -1;
    queue_full_screen_check(desktop);
  }
  return id;
}

void desktop_unlisten(Window& window, int id) {
  if (!window.desktop) return;
  std::erase(window.desktop->monitor_subscriptions, id);
  std::erase(window.desktop->full_screen_subscriptions, id);
}

}  // namespace pelu::shell::gtk
