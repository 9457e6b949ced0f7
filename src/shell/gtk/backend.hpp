// State of the GTK 3 + WebKitGTK backend, shared by its files and seen by no one outside this folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_lock.hpp"
#include "shell/gtk/js_value.hpp"
#include "shell/shell.hpp"

namespace pelu::shell {

namespace gtk {

// The private origin: the only one that serves documents, and the one the page's storage belongs to.
inline constexpr std::string_view ORIGIN = "pelu://app/";

// A signal handler that lasts as long as this object: disconnected when it goes, unless the object
// that emits the signal went first. Every handler of this backend is held by the owner of what its
// data points at.
class Connection {
 public:
  Connection() = default;
  Connection(gpointer instance, const char* signal, GCallback handler, gpointer data);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  void disconnect();
  GObject* instance_ = nullptr;  // a weak pointer: cleared when the instance is finalized
  gulong id_ = 0;
};

// The last primary-button press in a web view; a move drag can only start from a press still held.
struct Press {
  bool held = false;
  guint button = 0;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

// The open-file dialog on screen and the requests for one that wait their turn: one dialog at a time.
struct FileDialogs {
  struct Waiting {
    Value args;
    Responder respond;
  };
  GtkFileChooserNative* open = nullptr;  // owned
  std::optional<Responder> answer;       // of the open one
  Connection response;
  std::deque<Waiting> waiting;

  FileDialogs() = default;
  FileDialogs(const FileDialogs&) = delete;
  FileDialogs& operator=(const FileDialogs&) = delete;
  ~FileDialogs();
  // The dialog on screen closed and the waiting requests dropped (and so rejected): their page or
  // their window is gone.
  void close();
};

// The window's part in the desktop: status-area menu, hiding, click-through, monitor and full-screen
// watching (desktop.cpp); made on the first request that needs it.
struct Desktop;
struct DesktopDeleter {
  void operator()(Desktop* desktop) const;
};

struct Window {
  const WindowConfig* config = nullptr;
  App::Backend* backend = nullptr;
  GtkWindow* window = nullptr;  // both null once the window is destroyed
  WebKitWebView* view = nullptr;
  Press press;
  std::vector<int> moved_subscriptions;
  std::vector<int> activated_subscriptions;
  std::vector<int> drop_subscriptions;
  int next_subscription = 1;
  int last_x = 0;  // logical root position last reported as moved
  int last_y = 0;
  std::chrono::steady_clock::time_point page_started;
  bool ending_for_memory = false;  // the shell itself ended the web process for its memory
  FileDialogs dialogs;
  std::unique_ptr<Desktop, DesktopDeleter> desktop;
  // Declared last, so that they go first: no handler runs against a half-destroyed window.
  std::vector<Connection> connections;
};

// A content filter being compiled; its backend is cleared when the backend goes first.
struct FilterCompilation {
  App::Backend* backend;
};

}  // namespace gtk

struct App::Backend {
  bool file_dialog = false;
  Dispatcher dispatcher;
  PageEndHandler page_end_handler;
  PageBusy page_busy;
  std::string resource_prefix;
  ResourceProvider resources;
  Config config;
  WebKitWebContext* context = nullptr;                // owned
  WebKitUserContentFilter* content_filter = nullptr;  // owned; null when it could not be made

  bool profile_usable = true;                // whether the page's local storage can be read and written (at start)
  WebKitUserScript* storage_seed = nullptr;  // owned; without a usable profile, what its storage held
  gtk::FilterCompilation* filter_compilation = nullptr;  // while one is under way
  bool filter_settled = false;                           // made or failed: the pages may load
  std::vector<std::unique_ptr<gtk::Window>> windows;
  int open_windows = 0;
  guint memory_watch = 0;                // the timeout source, 0 when none
  guint memory_watch_interval = 0;       // its interval, ms
  std::vector<int> web_processes;        // as the memory watch last found them
  GApplication* application = nullptr;   // owned: the program's name on the session bus
  std::optional<FileLock> profile_lock;  // held from start to exit
  std::vector<gtk::Connection> connections;

  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();
};

namespace gtk {

// Files of this backend, each one concept.
// Whether this start goes on (the first on its desktop and its profile) or has handed itself to the
// program already running; the failure text when that program cannot be reached.
enum class Start { first, handed_over };
std::expected<Start, std::string> claim_desktop(App::Backend& backend);
// A later start asked for the program: each pet shows and comes back, as its page decides.
void present_pets(App::Backend& backend);
std::expected<WebKitWebContext*, std::string> create_web_context(App::Backend& backend);
// Loads every window's page once the filter is in place (or could not be made).
void compile_content_filter(App::Backend& backend, const std::string& cache_directory);
void open_window(App::Backend& backend, const WindowConfig& config);
// The window becomes the target of file drops, which it hands to the page's "file_dropped" subscribers.
void accept_file_drops(Window& window);
void load_page(Window& window);
void connect_bridge(Window& window, WebKitUserContentManager* manager);
void watch_page_memory(App::Backend& backend);

// Shell operations of one window: answered at once, or later (the file dialog) through `respond`.
void window_operation(Window& window, bridge::ShellOperation operation, const Value& args, Responder respond);
void open_file_dialog(Window& window, Value args, Responder respond);

// The desktop's operations (status menu, show and hide, click-through, pointer, autostart), and its
// events "monitors_changed" and "full_screen": a new subscription's id.
Reply desktop_operation(Window& window, bridge::ShellOperation operation, const Value& args);
int desktop_listen(Window& window, bridge::Event event);
void desktop_unlisten(Window& window, int id);

// The script that hands the page one event; `payload` is the inside of its object (`id:1,x:0,y:0`).
std::string event_call(bridge::Event event, std::string_view payload);

// Programmatic sizes pin min = max: a window GTK may not resize would grow but never shrink.
void pin_size(Window& window, int width, int height);
void send_moved(Window& window);

#ifdef PELU_AUTOMATION
void allow_automation(App::Backend& backend);
#endif

}  // namespace gtk
}  // namespace pelu::shell
