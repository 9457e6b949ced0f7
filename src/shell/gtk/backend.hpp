// State of the GTK 3 + WebKitGTK backend, shared by its files and seen by no one outside this folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace pelu::shell {

namespace gtk {

// The last primary-button press in a web view; a move drag can only start from a press still held.
struct Press {
  bool held = false;
  guint button = 0;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

// A request waiting for its turn; requests are answered one at a time, in arrival order.
struct PendingRequest {
  std::string command;
  Value args;
  WebKitScriptMessageReply* reply = nullptr;  // owned reference
  JSCContext* context = nullptr;              // owned reference

  PendingRequest() = default;
  PendingRequest(PendingRequest&& other) noexcept;
  PendingRequest& operator=(PendingRequest&& other) noexcept;
  ~PendingRequest();
};

// The window's part in the desktop: status-area menu, hiding, click-through, monitor and full-screen
// watching (desktop.cpp); made on the first request that needs it.
struct Desktop;
struct DesktopDeleter {
  void operator()(Desktop* desktop) const;
};

struct Window {
  const WindowConfig* config = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  Press press;
  std::vector<int> moved_subscriptions;
  int next_subscription = 1;
  int last_x = 0;  // logical root position last reported as moved
  int last_y = 0;
  std::deque<PendingRequest> queue;
  bool busy = false;  // a request is waiting for an asynchronous answer, e.g. the file dialog
  App::Backend* backend = nullptr;
  std::unique_ptr<Desktop, DesktopDeleter> desktop;
};

}  // namespace gtk

struct App::Backend {
  bool file_dialog = false;
  Dispatcher dispatcher;
  Config config;
  WebKitWebContext* context = nullptr;
  bool profile_usable = true;  // whether the page's local storage can be read and written (at start)
  std::vector<std::unique_ptr<gtk::Window>> windows;
  int open_windows = 0;
};

namespace gtk {

// Files of this backend, each one concept.
std::expected<WebKitWebContext*, std::string> create_web_context(App::Backend& backend);
void open_window(App::Backend& backend, const WindowConfig& config);
void connect_bridge(Window& window, WebKitUserContentManager* manager);

// Converting between the shell's values and JavaScriptCore's; strings are handed over, not copied.
Value from_js(JSCValue* value);
JSCValue* to_js(JSCContext* context, Value value);

// WebKit carries a reply's objects to the page without their key order; each object also carries its
// keys in order under this name, and a script in the page rebuilds the objects from it.
inline constexpr const char* KEY_ORDER_PROPERTY = "__peluKeyOrder";

void finish_request(Window& window, PendingRequest& request, Reply reply);
// After an asynchronous answer: the next queued request may run.
void resume_requests(Window& window);

// Shell operations of one window; the dialog answers later, through finish_request.
Reply window_operation(Window& window, std::string_view command, const Value& args);
void open_file_dialog(Window& window, PendingRequest request);

// The desktop's operations (status menu, show and hide, click-through, pointer, autostart); nullopt for
// any other command. Its events: a subscription id for "monitors_changed" or "full_screen", else nullopt.
std::optional<Reply> desktop_operation(Window& window, std::string_view command, const Value& args);
std::optional<int> desktop_listen(Window& window, std::string_view event);
void desktop_unlisten(Window& window, int id);

// Programmatic sizes pin min = max: a window GTK may not resize would grow but never shrink.
void pin_size(Window& window, int width, int height);
void send_moved(Window& window);

#ifdef PELU_AUTOMATION
void allow_automation(App::Backend& backend);
#endif

}  // namespace gtk
}  // namespace pelu::shell
