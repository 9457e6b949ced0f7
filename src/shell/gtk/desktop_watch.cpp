// The program's watch on the desktop, one for every pet: changes of the monitors and the work area
// ("monitors_changed"), and whether the active window is another one in full screen on the monitor a
// pet is on ("full_screen", each pet its own). Made when a page first subscribes to either.
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {

struct DesktopWatch {
  App::Backend* backend = nullptr;
  GdkScreen* screen = nullptr;
  guint monitors_idle = 0;
  guint full_screen_idle = 0;
  // The active window whose state and geometry we follow. One for the program: X keeps one event mask
  // per client and window, so two pets following it apart would undo each other's.
  x11::WindowId watched = 0;
  std::vector<Connection> connections;
};

namespace {

GdkDisplay* display_of(const DesktopWatch& watch) { return gdk_screen_get_display(watch.screen); }

std::vector<x11::Rect> physical_monitors(GdkDisplay* display) {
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
  const Rect rect = logical_rect(window.window);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window));
  return {rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale};
}

// Follows the active window's state and geometry; our own windows are GDK's to select events on.
void watch_active_window(DesktopWatch& watch, Display* display, x11::WindowId active) {
  if (active == watch.watched) return;
  GdkDisplay* gdk_display = display_of(watch);
  gdk_x11_display_error_trap_push(gdk_display);
  if (watch.watched && !gdk_x11_window_lookup_for_display(gdk_display, watch.watched))
    XSelectInput(display, watch.watched, NoEventMask);
  if (active && !gdk_x11_window_lookup_for_display(gdk_display, active))
    XSelectInput(display, active, PropertyChangeMask | StructureNotifyMask);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  watch.watched = active;
}

gboolean send_full_screen(gpointer data) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  watch.full_screen_idle = 0;
  GdkDisplay* gdk_display = display_of(watch);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const auto monitors = physical_monitors(gdk_display);
  gdk_x11_display_error_trap_push(gdk_display);
  const auto active = x11::active_window(display);
  for (const auto& window : watch.backend->windows) {
    if (!window->window || !subscribed(*window, bridge::Event::full_screen)) continue;
    const bool full_screen = x11::full_screen_beside(display, x_window(*window), pet_rect(*window), monitors);
    if (static_cast<int>(full_screen) == window->full_screen_sent) continue;
    window->full_screen_sent = full_screen;
    emit(*window, bridge::Event::full_screen, full_screen ? "active:true" : "active:false");
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  watch_active_window(watch, display, active.value_or(0));
  return G_SOURCE_REMOVE;
}

void queue_full_screen_check(DesktopWatch& watch) {
  if (!watch.full_screen_idle) watch.full_screen_idle = g_idle_add(send_full_screen, &watch);
}

// One event for a burst of changes: a new layout arrives as several RandR notifications.
gboolean send_monitors_changed(gpointer data) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  watch.monitors_idle = 0;
  for (const auto& window : watch.backend->windows) emit(*window, bridge::Event::monitors_changed);
  return G_SOURCE_REMOVE;
}

void monitors_changed(DesktopWatch& watch) {
  if (!watch.monitors_idle) watch.monitors_idle = g_idle_add(send_monitors_changed, &watch);
  queue_full_screen_check(watch);
}

void on_monitors_changed(GdkScreen*, gpointer data) { monitors_changed(*static_cast<DesktopWatch*>(data)); }

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto& watch = *static_cast<DesktopWatch*>(data);
  const XEvent& event = *static_cast<XEvent*>(native);
  GdkDisplay* gdk_display = display_of(watch);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(display)) {
    const Atom atom = event.xproperty.atom;
    if (atom == gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_ACTIVE_WINDOW"))
      queue_full_screen_check(watch);
    // The work area moved (a panel came or went): the same as a change of the monitors for the page.
    if (atom == gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WORKAREA")) monitors_changed(watch);
  } else if (watch.watched && event.xany.window == watch.watched &&
             (event.type == PropertyNotify || event.type == ConfigureNotify)) {
    queue_full_screen_check(watch);
  }
  return GDK_FILTER_CONTINUE;
}

DesktopWatch& start_watching(App::Backend& backend, GdkScreen* screen) {
  backend.desktop_watch.reset(new DesktopWatch);
  DesktopWatch& watch = *backend.desktop_watch;
  watch.backend = &backend;
  watch.screen = screen;
  GdkWindow* root = gdk_screen_get_root_window(screen);
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(nullptr, on_x_event, &watch);
  watch.connections.emplace_back(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), &watch);
  return watch;
}

}  // namespace

// Everything that points back at the watch goes before it does.
void DesktopWatchDeleter::operator()(DesktopWatch* watch) const {
  gdk_window_remove_filter(nullptr, on_x_event, watch);
  watch->connections.clear();
  if (watch->monitors_idle) g_source_remove(watch->monitors_idle);
  if (watch->full_screen_idle) g_source_remove(watch->full_screen_idle);
  delete watch;
}

void watch_desktop(Window& window, bridge::Event event) {
  App::Backend& backend = *window.backend;
  DesktopWatch& watch = backend.desktop_watch
                            ? *backend.desktop_watch
                            : start_watching(backend, gtk_widget_get_screen(GTK_WIDGET(window.window)));
  if (event == bridge::Event::full_screen) {
    // A new subscriber hears the state of now, full screen or not.
    window.full_screen_sent = -1;
    queue_full_screen_check(watch);
  }
}

void check_full_screen(App::Backend& backend) {
  if (backend.desktop_watch) queue_full_screen_check(*backend.desktop_watch);
}

}  // namespace pelu::shell::gtk
