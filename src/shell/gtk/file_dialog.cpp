// The open-file dialog: one file, the page's title and filters; answered when the user has chosen.
// One dialog at a time per window: a request made while one is open waits for it to close.
#include <string>

#include "shell/arguments.hpp"
#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr std::string_view COMMAND = "dialog.open";
constexpr std::string_view FILTERS_EXPECTED = "含 name 與 extensions 的篩選清單";
// More than a dialog can show: a title fits its title bar, a filter list its menu.
constexpr std::size_t TITLE_MAX_BYTES = 256;
constexpr std::size_t FILTERS_MAX = 16;
constexpr std::size_t EXTENSIONS_MAX = 16;
constexpr std::size_t NAME_MAX_BYTES = 128;

std::expected<GtkFileFilter*, std::string> file_filter(const Value& filter) {
  auto name = string_argument(filter, COMMAND, "name");
  const Value* extensions = member(filter, "extensions");
  const auto* list = extensions ? std::get_if<Array>(&extensions->data) : nullptr;
  if (!name || !list || name->size() > NAME_MAX_BYTES || list->size() > EXTENSIONS_MAX)
    return std::unexpected(invalid_argument_text(COMMAND, "filters", FILTERS_EXPECTED));
  GtkFileFilter* result = gtk_file_filter_new();
  gtk_file_filter_set_name(result, std::string(*name).c_str());
  for (const Value& extension : *list)
    if (const auto* text = std::get_if<std::string>(&extension.data))
      if (text->size() <= NAME_MAX_BYTES) gtk_file_filter_add_pattern(result, ("*." + *text).c_str());
  return result;
}

// GTK's own chooser dialog, which GtkFileChooserNative shows where no portal answers, clicks its
// accept button only at the key release that ends an activation, or 250 ms later when none comes:
// after Return when the release came before the button took the keyboard, and every time the
// chooser presses the button itself, once a typed path has been found to exist. A release handed to
// the button right after the activation clicks it at once; from the main loop, as the timeout would,
// because the click can close the dialog under the code that activated the button.
gboolean release_accept(gpointer data) {
  auto* button = static_cast<GtkWidget*>(data);
  if (gtk_widget_get_realized(button) && (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_ACTIVE)) {
    GdkEvent* release = gdk_event_new(GDK_KEY_RELEASE);
    release->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(button)));
    release->key.send_event = TRUE;
    release->key.time = GDK_CURRENT_TIME;
    release->key.keyval = GDK_KEY_Return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(button));
    gdk_event_set_device(release, gdk_seat_get_keyboard(seat));
    gtk_widget_event(button, release);
    gdk_event_free(release);
  }
  return G_SOURCE_REMOVE;
}

void on_accept_activate(GtkWidget* button, gpointer) {
  g_idle_add_full(G_PRIORITY_HIGH, release_accept, g_object_ref(button), g_object_unref);
}

// GTK's chooser can take down the box of its location entry and leave the keyboard focus on the
// entry (after a typed path and Return): GTK hands a key event there to a widget without a window,
// which fails with a Gtk-CRITICAL and goes nowhere. Here it goes nowhere without one.
gboolean on_dialog_key(GtkWidget* dialog, GdkEventKey*, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  return focus && !gtk_widget_get_realized(focus);
}

// The fallback dialog just shown for `parent`; none when a portal shows it.
GtkDialog* fallback_dialog(GtkWindow* parent) {
  GtkDialog* dialog = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* toplevel = GTK_WINDOW(item->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(toplevel) && gtk_window_get_transient_for(toplevel) == parent &&
        gtk_widget_get_visible(GTK_WIDGET(toplevel)))
      dialog = GTK_DIALOG(toplevel);
  }
  g_list_free(toplevels);
  return dialog;
}

gboolean release_dialog(gpointer dialog) {
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

void show_next(Window& window);

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  Reply reply = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path)
      reply = std::string(path);
    else
      reply = std::unexpected(std::string("所選的檔案沒有本機路徑"));
    g_free(path);
  }
  FileDialogs& dialogs = window.dialogs;
  const Responder answer = *dialogs.answer;
  dialogs.answer.reset();
  dialogs.response = {};
  // The hidden dialog is taken down a second later: its teardown holds the main loop for about
  // 10 ms, just when the page's load request that follows the answer arrives.
  g_timeout_add_seconds_full(G_PRIORITY_LOW, 1, release_dialog, std::exchange(dialogs.open, nullptr), nullptr);
  answer(std::move(reply));
  show_next(window);
}

// Opens the dialog of the first waiting request that is valid; invalid ones are answered on the way.
void show_next(Window& window) {
  FileDialogs& dialogs = window.dialogs;
  while (!dialogs.open && !dialogs.waiting.empty()) {
    FileDialogs::Waiting next = std::move(dialogs.waiting.front());
    dialogs.waiting.pop_front();
    auto title = string_argument(next.args, COMMAND, "title");
    const Value* filters = member(next.args, "filters");
    const auto* list = filters ? std::get_if<Array>(&filters->data) : nullptr;
    if (!title || title->size() > TITLE_MAX_BYTES) {
      next.respond(std::unexpected(invalid_argument_text(COMMAND, "title", "不超過 256 位元組的字串")));
      continue;
    }
    if (!list || list->size() > FILTERS_MAX) {
      next.respond(std::unexpected(invalid_argument_text(COMMAND, "filters", FILTERS_EXPECTED)));
      continue;
    }
    // Newer than the base contract, and optional.
    const Value* folder = member(next.args, "folder");
    std::expected<std::string_view, std::string> folder_path =
        folder ? string_argument(next.args, COMMAND, "folder") : std::string_view();
    if (!folder_path) {
      next.respond(std::unexpected(folder_path.error()));
      continue;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(std::string(*title).c_str(), window.window,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    // A folder that is not there leaves the chooser where it would open anyway.
    if (!folder_path->empty()) gtk_file_chooser_set_current_folder(chooser, std::string(*folder_path).c_str());
    std::optional<std::string> fault;
    for (const Value& filter : *list) {
      auto made = file_filter(filter);
      if (!made) {
        fault = made.error();
        break;
      }
      gtk_file_chooser_add_filter(chooser, *made);
    }
    if (fault) {
      g_object_unref(dialog);
      next.respond(std::unexpected(std::move(*fault)));
      continue;
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    dialogs.open = dialog;
    dialogs.answer = std::move(next.respond);
    dialogs.response = Connection(dialog, "response", G_CALLBACK(on_response), &window);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // The handlers go with the dialog and its button.
    if (GtkDialog* fallback = fallback_dialog(window.window)) {
      g_signal_connect(fallback, "key-press-event", G_CALLBACK(on_dialog_key), nullptr);
      g_signal_connect(fallback, "key-release-event", G_CALLBACK(on_dialog_key), nullptr);
      if (GtkWidget* accept = gtk_dialog_get_widget_for_response(fallback, GTK_RESPONSE_ACCEPT))
        g_signal_connect(accept, "activate", G_CALLBACK(on_accept_activate), nullptr);
    }
  }
}

}  // namespace

FileDialogs::~FileDialogs() { close(); }

void FileDialogs::close() {
  response = {};
  answer.reset();
  waiting.clear();
  if (GtkFileChooserNative* dialog = std::exchange(open, nullptr)) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
    g_object_unref(dialog);
  }
}

void open_file_dialog(Window& window, Value args, Responder respond) {
  window.dialogs.waiting.push_back({std::move(args), std::move(respond)});
  show_next(window);
}

}  // namespace pelu::shell::gtk
