// State of the GTK 3 + WebKitGTK backend, shared by its files and seen by no one outside this folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_lock.hpp"
#include "shell/gtk/js_value.hpp"
#include "shell/shell.hpp"
#include "shell/window_geometry.hpp"
#include "shell/x11/desktop.hpp"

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

// What the status-area menu shows of one pet, as its page last said (app.set_status_menu).
struct PetMenu {
  bool asked = false;  // the page has said it once: the program has a menu
  bool hidden = false;
  bool paused = false;
  bool click_through = false;
  bool hide_on_full_screen = false;
  std::string name;  // its character's display name; empty without a pack
};

// The character the host draws in the window (sprite.cpp); the sheets it draws from (sprite_sheets.hpp).
struct SpriteLayer;
struct SpriteLayerDeleter {
  void operator()(SpriteLayer* layer) const;
};
class SpriteSheets;

// One pet: a window with its web view, the page in it, and what the host keeps for that page.
struct Window {
  std::string label;  // "pet", "pet-2", …
  const WindowConfig* config = nullptr;
  App::Backend* backend = nullptr;
  GtkWindow* window = nullptr;  // both null once the window is destroyed
  WebKitWebView* view = nullptr;
  Press press;
  // The page's subscriptions by id (window.listen); a page loaded anew starts with none.
  std::map<int, bridge::Event> subscriptions;
  int next_subscription = 1;
  int last_x = 0;  // logical root position last reported as moved
  int last_y = 0;
  std::chrono::steady_clock::time_point page_started;
  bool ending_for_memory = false;  // the shell itself ended the web process for its memory
  bool removed = false;            // the user removed the pet: its window goes, the program stays
  // Kept while hidden: a window mapped again goes where it was, not where GTK would first place it.
  bool hidden = false;
  int full_screen_sent = -1;   // -1: nothing sent to this page yet
  std::optional<Point> place;  // where its compact window last stood, logical px
  PetMenu menu;
  std::optional<std::string> added_pack;  // the pack it was added with from the menu
  bool click_through = false;             // pointer input passes through the whole window
  FileDialogs dialogs;
  std::unique_ptr<SpriteLayer, SpriteLayerDeleter> sprite;
  // Declared last, so that they go first: no handler runs against a half-destroyed window.
  std::vector<Connection> connections;
};

// The program's status-area icon and its menu (status_menu.cpp), and its watch on the monitors and the
// active window (desktop_watch.cpp): one of each for all pets, made when a page first needs it.
struct StatusMenu;
struct StatusMenuDeleter {
  void operator()(StatusMenu* menu) const;
};
struct DesktopWatch;
struct DesktopWatchDeleter {
  void operator()(DesktopWatch* watch) const;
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
  PetRemovedHandler pet_removed_handler;
  std::string resource_prefix;
  ResourceProvider resources;
  Config config;
  WebKitWebContext* context = nullptr;                // owned
  WebKitUserContentFilter* content_filter = nullptr;  // owned; null when it could not be made

  bool profile_usable = true;                // whether the page's local storage can be read and written (at start)
  WebKitUserScript* storage_seed = nullptr;  // owned; without a usable profile, what its storage held
  gtk::FilterCompilation* filter_compilation = nullptr;  // while one is under way
  bool filter_settled = false;                           // made or failed: the pages may load
  std::filesystem::path pets_file;
  // The pets in their order, the first pet first; a removed pet's goes once its window has.
  std::vector<std::unique_ptr<gtk::Window>> windows;
  int open_windows = 0;
  bool ending = false;              // every window is closing: the program ends
  guint pets_save = 0;              // a write of the pets file waiting for the moves to settle, 0 when none
  guint memory_watch = 0;           // the timeout source, 0 when none
  guint memory_watch_interval = 0;  // its interval, ms
  std::vector<int> web_processes;   // as the memory watch last found them
  std::optional<PageEnd> page_end;  // an end of the pages' web process, until it is handled
  guint page_end_idle = 0;
  std::unique_ptr<gtk::StatusMenu, gtk::StatusMenuDeleter> status_menu;
  std::unique_ptr<gtk::DesktopWatch, gtk::DesktopWatchDeleter> desktop_watch;
  GApplication* application = nullptr;   // owned: the program's name on the session bus
  std::optional<FileLock> profile_lock;  // held from start to exit
  std::unique_ptr<gtk::SpriteSheets> sprite_sheets;
  // Work posted to the main thread from elsewhere finds the backend through this, or finds it gone.
  std::shared_ptr<App::Backend*> self;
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
std::expected<WebKitWebContext*, std::string> create_web_context(App::Backend& backend);
// Loads every window's page once the filter is in place (or could not be made).
void compile_content_filter(App::Backend& backend, const std::string& cache_directory);
// A pet's window, `at` its corner (logical px) or centred without one, the last of the pets; the first
// one's view is the one every later view is related to, so that all pages share its web process.
Window& open_window(App::Backend& backend, std::string label, std::optional<Point> at, bool focused);
// The window becomes the target of file drops, which it hands to the page's "file_dropped" subscribers.
void accept_file_drops(Window& window);
void load_page(Window& window);
void connect_bridge(Window& window, WebKitUserContentManager* manager);
void watch_page_memory(App::Backend& backend);
// Hides every pet at once and closes their windows a moment later, so that a reply still gets out.
void end_program(App::Backend& backend);

// The pets (pets.cpp): those of the profile's list opened at start; one added from the menu, or
// removed; the list written again when a pet has come, gone or moved.
void open_pets(App::Backend& backend);
// The pets there are now, in their order: every one whose window is there and was not removed.
std::vector<Window*> live_pets(App::Backend& backend);
Reply add_pet(Window& asking, const Value& args);
Reply remove_pet(Window& window);
// A later start asked for the program: each pet shows and comes back, as its page decides, several of
// them each to a place of its own near the middle of the pointer's monitor.
void present_pets(App::Backend& backend);
void pet_moved(Window& window, int width, int height);
void save_pets(App::Backend& backend);

// Shell operations of one window: answered at once, or later (the file dialog) through `respond`.
void window_operation(Window& window, bridge::ShellOperation operation, const Value& args, Responder respond);
void open_file_dialog(Window& window, Value args, Responder respond);

// The status-area menu: what a page says of its pet, and the menu made again when the pets change.
Reply set_status_menu(Window& window, const Value& args);
void pets_changed(App::Backend& backend);
// The desktop watch: a page subscribes to "monitors_changed" or "full_screen"; a pet moved, which
// may have taken it onto another monitor.
void watch_desktop(Window& window, bridge::Event event);
void check_full_screen(App::Backend& backend);

// Hands the page one of the host's events: once to each of its subscriptions to an event that
// `window.listen` subscribes (`id` first in the payload), else once. `payload` is the inside of the
// event's object, without the id (`x:0,y:0`).
void emit(Window& window, bridge::Event event, std::string_view payload = {});
bool subscribed(const Window& window, bridge::Event event);

// The character: its operations (`sprite.show`, `sprite.hide`, `sprite.stage`), what a page loaded anew starts from
// (nothing shown), the window's shapes given again after a change of click-through, and the windows told that sheets
// they wait for are prepared.
void attach_sprite(Window& window);
void sprite_operation(Window& window, bridge::ShellOperation operation, const Value& args, Responder respond);
void reset_sprite(Window& window);
void refresh_shapes(Window& window);
void start_sprite_sheets(App::Backend& backend);

// Runs `work` on the main thread at its next turn; idle sources of one priority run in the order they
// were added, so work posted one after another runs in that order.
void post_to_main(std::move_only_function<void()> work);

// Programmatic sizes pin min = max: a window GTK may not resize would grow but never shrink.
void pin_size(Window& window, int width, int height);
void send_moved(Window& window);
// The window's place as GTK keeps it, which also holds while it is unmapped.
Rect logical_rect(GtkWindow* window);
x11::Display* x_display(Window& window);
x11::WindowId x_window(Window& window);

#ifdef PELU_AUTOMATION
void allow_automation(App::Backend& backend);
#endif

}  // namespace gtk
}  // namespace pelu::shell
