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
  g_object_unref(std::exchange(dialogs.open, nullptr));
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
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(std::string(*title).c_str(), window.window,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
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
