// One configured window with its web view, and the web view's rules: only the private origin ever
// loads, no new windows, no context menu, no file drops.
#include <string>
#include <string_view>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr std::string_view ORIGIN = "pelu://app/";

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

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Runs before WebKit's own handler, which is the class handler.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
    window.press = Press{true, event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                         event->time};
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) window.press.held = false;
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  send_moved(*static_cast<Window*>(data));
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  window.queue.clear();
  window.window = nullptr;
  window.view = nullptr;
  if (--window.backend->open_windows == 0) gtk_main_quit();
}

void make_transparent(GtkWidget* widget, WebKitWebView* view) {
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
    gtk_widget_set_visual(widget, visual);
  gtk_widget_set_app_paintable(widget, TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// Features are named by identifier and differ between WebKit versions; one this WebKit lacks is left out.
void disable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

WebKitWebView* create_web_view(App::Backend& backend, Window& window) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
#ifdef PELU_AUTOMATION
  constexpr gboolean AUTOMATED = TRUE;
#else
  constexpr gboolean AUTOMATED = FALSE;
#endif
  gpointer created = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend.context, "user-content-manager", manager,
                                  "is-controlled-by-automation", AUTOMATED, nullptr);
  auto* view = WEBKIT_WEB_VIEW(created);
  connect_bridge(window, manager);
  g_object_unref(manager);

  // Without acceleration this WebKit paints each update over the old pixels of a transparent view,
  // so translucent edges and shadows pile up frame after frame; the accelerated path clears them.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // A scroller on a layer of its own, clipped to its rounded corners, is composited anew at every step
  // of the sprite; scrolled by the page's own thread, the panel is part of the page's layer.
  disable_feature(webkit_web_view_get_settings(view), "AsyncOverflowScrolling");
  // Without a drop target GTK hands dragged files to no one, so the page sees no drop at all.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &window);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &window);
  return view;
}

}  // namespace

void open_window(App::Backend& backend, const WindowConfig& config) {
  auto& window = *backend.windows.emplace_back(std::make_unique<Window>());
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
  gtk_window_set_focus_on_map(window.window, config.focused);
  gtk_window_set_default_size(window.window, config.width, config.height);
  if (!config.resizable) pin_size(window, config.width, config.height);
  if (config.centred) gtk_window_set_position(window.window, GTK_WIN_POS_CENTER);

  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window.view));
  // The page has the keyboard from the start, rather than only once a Tab or a click has moved it there.
  gtk_widget_grab_focus(GTK_WIDGET(window.view));
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &window);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &window);
  ++backend.open_windows;

  webkit_web_view_load_uri(window.view, (std::string(ORIGIN) + config.page).c_str());
  if (config.visible) {
    gtk_widget_show_all(widget);
    if (config.focused) gtk_window_present(window.window);
  }
}

}  // namespace pelu::shell::gtk
