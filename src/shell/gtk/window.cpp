// One pet's window with its web view, and the web view's rules: only the private origin ever loads, no
// new windows, no context menu, no drops of its own (the window takes them, file_drop.cpp). Every
// pet's page runs in the first pet's web process; when it ends, every page is loaded again if the
// page-end handler says so.
#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/web_view_setup.h"

namespace pelu::shell::gtk {
namespace {

// Long enough for a reply, and whatever the page's script sends in the same turn, to get out.
constexpr guint CLOSE_DELAY_MS = 100;

// The message handler is visible to every frame, so no document or frame of another origin may load.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && std::string_view(uri).starts_with(ORIGIN))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

// Runs before WebKit's own handler, which is the class handler.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
    window.press =
        Press{true, event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) window.press.held = false;
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  send_moved(window);
  pet_moved(window, event->width, event->height);
  return FALSE;
}

std::chrono::milliseconds since_latest_page(const App::Backend& backend) {
  std::chrono::steady_clock::time_point latest{};
  for (const auto& window : backend.windows)
    if (window->view) latest = std::max(latest, window->page_started);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - latest);
}

// Outside WebKit's own handling of the end: a view destroyed there leaves WebKit a timer that fires on
// it afterwards. The first pet's page goes first, so that the others join its new web process.
gboolean handle_page_end(gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  backend.page_end_idle = 0;
  const PageEnd end = *std::exchange(backend.page_end, std::nullopt);
  const PageEndHandler& handler = backend.page_end_handler;
  if (!handler || !handler(end)) {
    end_program(backend);
    return G_SOURCE_REMOVE;
  }
  for (const auto& window : backend.windows)
    if (window->view && !window->removed) load_page(*window);
  return G_SOURCE_REMOVE;
}

// One web process serves every pet: its end reaches each view, and is handled once for them all.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  App::Backend& backend = *window.backend;
  const bool out_of_memory =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || std::exchange(window.ending_for_memory, false);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !out_of_memory) return;
  if (backend.page_end) {
    backend.page_end->out_of_memory |= out_of_memory;
    return;
  }
  backend.page_end = PageEnd{out_of_memory, since_latest_page(backend)};
  backend.page_end_idle = g_idle_add(handle_page_end, &backend);
}

gboolean forget_window(gpointer data) {
  auto& window = *static_cast<Window*>(data);
  std::erase_if(window.backend->windows, [&](const auto& kept) { return kept.get() == &window; });
  return G_SOURCE_REMOVE;
}

// Closing one pet's window ends the program and every pet with it; only a pet the user removed goes alone.
void on_destroy(GtkWidget*, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  App::Backend& backend = *window.backend;
  const bool ends_program = !window.removed && !backend.ending;
  if (ends_program) {
    backend.ending = true;
    save_pets(backend);
  }
  window.dialogs.close();
  window.window = nullptr;
  window.view = nullptr;
  if (window.removed) g_idle_add(forget_window, &window);
  if (ends_program)
    for (const auto& other : backend.windows)
      if (other->window) gtk_widget_destroy(GTK_WIDGET(other->window));
  if (--backend.open_windows == 0) gtk_main_quit();
}

void make_transparent(GtkWidget* widget, WebKitWebView* view) {
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
    gtk_widget_set_visual(widget, visual);
  gtk_widget_set_app_paintable(widget, TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

WebKitWebView* create_web_view(App::Backend& backend, Window& window) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
#ifdef PELU_AUTOMATION
  constexpr gboolean AUTOMATED = TRUE;
#else
  constexpr gboolean AUTOMATED = FALSE;
#endif
  // Each pet has its own content manager, and with it its own bridge; all but the first share the first
  // one's web process (and its context), which costs a fraction of a process of their own.
  WebKitWebView* first = backend.windows.front()->view;
  gpointer created =
      first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", manager, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend.context, "user-content-manager", manager,
                           "is-controlled-by-automation", AUTOMATED, nullptr);
  auto* view = WEBKIT_WEB_VIEW(created);
  if (backend.content_filter) webkit_user_content_manager_add_filter(manager, backend.content_filter);
  if (backend.storage_seed) webkit_user_content_manager_add_script(manager, backend.storage_seed);
  connect_bridge(window, manager);
  g_object_unref(manager);

  pelu_set_web_view_settings(webkit_web_view_get_settings(view));
  // The view's own drop target would open a dropped file in the view; without it, a drop falls to the
  // window's (file_drop.cpp), and the page sees none.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  auto& connections = window.connections;
  connections.emplace_back(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  connections.emplace_back(view, "create", G_CALLBACK(on_create), nullptr);
  connections.emplace_back(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  connections.emplace_back(view, "button-press-event", G_CALLBACK(on_button_press), &window);
  connections.emplace_back(view, "button-release-event", G_CALLBACK(on_button_release), &window);
  connections.emplace_back(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
  return view;
}

}  // namespace

Window& open_window(App::Backend& backend, std::string label, std::optional<Point> at, bool focused) {
  auto& window = *backend.windows.emplace_back(std::make_unique<Window>());
  const WindowConfig& config = backend.config.pet;
  window.label = std::move(label);
  window.config = &config;
  window.backend = &backend;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window.window = GTK_WINDOW(widget);
  window.view = create_web_view(backend, window);
  if (config.transparent) make_transparent(widget, window.view);

  gtk_window_set_title(window.window, config.title.c_str());
  // Undecorated, the window has no client-side frame, and with it no shadow.
  gtk_window_set_decorated(window.window, config.decorated);
  gtk_window_set_keep_above(window.window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window.window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window.window, config.skip_taskbar);
  gtk_window_set_accept_focus(window.window, TRUE);
  gtk_window_set_focus_on_map(window.window, focused);
  gtk_window_set_default_size(window.window, config.width, config.height);
  if (!config.resizable) pin_size(window, config.width, config.height);
  if (at)
    gtk_window_move(window.window, at->x, at->y);
  else if (config.centred)
    gtk_window_set_position(window.window, GTK_WIN_POS_CENTER);

  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window.view));
  accept_file_drops(window);
  attach_sprite(window);
  // The page has the keyboard from the start, rather than only once a Tab or a click has moved it there.
  gtk_widget_grab_focus(GTK_WIDGET(window.view));
  window.connections.emplace_back(widget, "configure-event", G_CALLBACK(on_configure), &window);
  window.connections.emplace_back(widget, "destroy", G_CALLBACK(on_destroy), &window);
  ++backend.open_windows;

  if (backend.filter_settled) load_page(window);
  if (config.visible) {
    gtk_widget_show_all(widget);
    if (focused) gtk_window_present(window.window);
  }
  return window;
}

void end_program(App::Backend& backend) {
  for (const auto& window : backend.windows) {
    if (!window->window) continue;
    gtk_widget_hide(GTK_WIDGET(window->window));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, CLOSE_DELAY_MS,
        [](gpointer widget) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(widget));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(window->window), g_object_unref);
  }
}

// A page loaded anew starts with nothing of the last one's: no subscriptions, no press, no dialog.
void load_page(Window& window) {
  window.page_started = std::chrono::steady_clock::now();
  window.subscriptions.clear();
  window.full_screen_sent = -1;
  window.press = {};
  window.dialogs.close();
  reset_sprite(window);
  webkit_web_view_load_uri(window.view, (std::string(ORIGIN) + window.config->page).c_str());
}

}  // namespace pelu::shell::gtk
