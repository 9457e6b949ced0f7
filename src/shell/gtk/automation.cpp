// Only in the test build: WebKit automation, so that a WebDriver client drives the real pet window.
#ifdef PELU_AUTOMATION

#include <cstdio>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

// The driver asks for a browsing context; it gets the first pet's web view, and finds the others'
// among the windows of its session.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  for (const auto& window : backend.windows)
    if (window->view) return window->view;
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(backend.config.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, backend.config.identity.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  backend.connections.emplace_back(session, "create-web-view", G_CALLBACK(on_create_web_view), &backend);
}

}  // namespace

void allow_automation(App::Backend& backend) {
  webkit_web_context_set_automation_allowed(backend.context, TRUE);
  backend.connections.emplace_back(backend.context, "automation-started", G_CALLBACK(on_automation_started), &backend);
}

}  // namespace pelu::shell::gtk

#endif
